#pragma once

#include "platform/errors/Exception.h"

#include <QString>
#include <functional>
#include <vector>

class TClientDataSet;

/// An export that could not be written: nothing was saved under that name.
class EExportError : public Exception {
public:
    EExportError(const QString& localPath, const QString& reason);
};

/// One column of an export: a field of the dataset under a title.
struct TExportColumn {
    int Field = 0;
    QString Title;
};

/// What an export adds to the columns shown.
struct TExportOptions {
    /// The corrections not yet validated, for a spreadsheet: beside each amount column (a
    /// field of exact decimals) two more, the amount as it was loaded and the difference
    /// (shown less loaded, a null counting as zero); a last column saying which wallets are
    /// modified or deleted; and after the records, the wallets deleted and not yet validated,
    /// with what they held (no amount shown, the difference taking it all away).
    bool LoadedValues = false;
};

/// The titles of the columns LoadedValues adds beside an amount column titled `title`, and of
/// the last one.
QString LoadedValueTitle(const QString& title);
QString DifferenceTitle(const QString& title);
QString PendingCorrectionTitle();
/// What that last column holds for a modified and for a deleted wallet.
QString ModifiedText();
QString DeletedText();

/// Writes the records of `dataSet`, in its current order and under its filter, as a file of the
/// Csv dialect: a line of titles, then one line per record with the values as a grid shows them
/// (decimals with the comma and all their digits, nothing for a null). The file is replaced
/// whole or not at all (LocalFiles::TAtomicFile). `progress(recordsWritten)` is called now and
/// then; returning false abandons the export. Raises Exception with the French text when the
/// file cannot be written; the file named is then as it was. Returns false when abandoned.
/// Without options the file holds exactly the columns given.
bool ExportCsv(const TClientDataSet& dataSet, const std::vector<TExportColumn>& columns, const QString& localPath,
               const std::function<bool(int recordsWritten)>& progress = {}, const TExportOptions& options = {});
