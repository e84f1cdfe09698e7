#pragma once

#include <QString>
#include <functional>
#include <vector>

class TClientDataSet;

/// One column of an export: a field of the dataset under a title.
struct TExportColumn {
    int Field = 0;
    QString Title;
};

/// Writes the records of `dataSet`, in its current order and under its filter, as a file of the
/// Csv dialect: a line of titles, then one line per record with the values as a grid shows them
/// (decimals with the comma and all their digits, nothing for a null). The file is replaced
/// whole or not at all (LocalFiles::TAtomicFile). `progress(recordsWritten)` is called now and
/// then; returning false abandons the export. Raises Exception with the French text when the
/// file cannot be written; the file named is then as it was. Returns false when abandoned.
bool ExportCsv(const TClientDataSet& dataSet, const std::vector<TExportColumn>& columns, const QString& localPath,
               const std::function<bool(int recordsWritten)>& progress = {});
