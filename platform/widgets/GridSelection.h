#pragma once

#include <QList>
#include <QString>
#include <vector>

class QMimeData;
class QTableView;

/// What is selected in a table view, read the way a spreadsheet reads it, and its copy for the
/// clipboard: plain text that spreadsheets take cell by cell, and an HTML table for a word
/// processor.
namespace GridSelection {

/// The columns the view shows, in the order it shows them (model column numbers).
QList<int> ShownColumns(const QTableView& view);

/// The selected cells as a block: every row and every shown column that holds a selected cell,
/// in the view's order, and which of the block's cells are selected. Nothing selected: the
/// current cell.
struct TBlock {
    QList<int> Rows;
    QList<int> Columns;
    /// Row by row, by the positions in Rows and Columns.
    std::vector<bool> Selected;
    /// Every row of the block is selected whole: a copy begins with the titles.
    bool WholeRows = false;

    bool IsSelected(qsizetype row, qsizetype column) const { return Selected[size_t(row * Columns.size() + column)]; }
    qsizetype CellCount() const;
};
TBlock Selected(const QTableView& view);

/// Rows holding at least one selected cell, ascending; the current row when nothing is selected.
std::vector<int> SelectedRows(const QTableView& view);

/// The block as the view displays it: tab-separated cells, every line ended by CR LF; a cell
/// holding a tab, a line end or a quote goes in double quotes (a quote doubled).
QString PlainText(const QTableView& view, const TBlock& block);
/// The same block as an HTML table.
QString Html(const QTableView& view, const TBlock& block);
/// Both, ready for the clipboard; the caller owns it.
QMimeData* MimeData(const QTableView& view, const TBlock& block);

} // namespace GridSelection
