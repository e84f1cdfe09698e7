#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

/// A block of text from the clipboard read as cells, and where its values land in the grid:
/// plain functions of data, so that every refusal is decided before anything is written.
namespace PasteParser {

/// The cells of text as spreadsheets put it on the clipboard: lines ended by CR LF, LF or CR
/// (the end of the last line ends it, it adds no empty line), cells separated by tabs, or by
/// ';' when no line holds a tab. A cell in double quotes may hold separators ("" is a quote).
QList<QStringList> Split(const QString& text);

/// A column of the grid, in the grid's order.
struct TColumn {
    QString Title;
    bool Editable = false;
    /// An amount (read by the amount rules), else the text is handed over as it is.
    bool Amount = false;
    int Scale = 2;
    int Precision = 15;
};

/// A cell to write: grid row, position among the columns, value (null for an empty text).
struct TTarget {
    int Row;
    int Column;
    QVariant Value;
};

/// Where a paste lands, or why nothing is pasted (Error set, Targets empty).
struct TPlan {
    std::vector<TTarget> Targets;
    QString Error;
};

/// `block` from grid row `row` and column position `column` rightwards and downwards, over a
/// grid of `rowCount` rows.
TPlan Place(const QList<QStringList>& block, const std::vector<TColumn>& columns, int rowCount, int row, int column);
/// One value into each editable cell of `cells` (grid row, column position); the read-only
/// ones are passed over.
TPlan Fill(const QString& value, const std::vector<TColumn>& columns, const std::vector<std::pair<int, int>>& cells);

/// The value of `text` under the typing rules of the column, or null with `ok` false.
QVariant Read(const TColumn& column, const QString& text, bool* ok);

} // namespace PasteParser
