/*
 * Reads a table view's selection into a block of rows and shown columns with a mask of which cells
 * in it are selected, then writes that block out as tab-separated text and as an HTML table, and
 * puts both into one QMimeData. Selected builds the block; PlainText, Html and MimeData each take
 * a block from it. Rows follow model order and columns follow the header's visual order, without
 * hidden sections. With no selection the block is the current cell alone.
 */
#include "platform/widgets/GridSelection.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTableView>
#include <algorithm>

namespace GridSelection {

QList<int> ShownColumns(const QTableView& view)
{
    const QHeaderView* header = view.horizontalHeader();
    QList<int> columns;
    // Walks visual positions and maps each one to its logical column, so a column dragged to the
    // front comes first: logical 2 shown at position 0 gives [2, …].
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column >= 0 && !header->isSectionHidden(column))
            columns.append(column);
    }
    return columns;
}

qsizetype TBlock::CellCount() const
{
    return std::count(Selected.begin(), Selected.end(), true);
}

TBlock Selected(const QTableView& view)
{
    TBlock block;
    const QAbstractItemModel* model = view.model();
    const QItemSelectionModel* selection = view.selectionModel();
    const int rowCount = model ? model->rowCount() : 0;
    if (!model || rowCount == 0)
        return block;
    const QList<int> shown = ShownColumns(view);
    const QItemSelection ranges = selection ? selection->selection() : QItemSelection();
    // Any row or column touched by any range is flagged, and the block is their cross product:
    // ranges (rows 1–2, col 0) and (row 5, col 3) give rows {1,2,5} by columns {0,3}, six cells,
    // three of them selected.
    std::vector<bool> rows(size_t(rowCount), false), columns(size_t(model->columnCount()), false);
    for (const QItemSelectionRange& range : ranges) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows[size_t(r)] = true;
        for (int c = range.left(); c <= range.right(); ++c)
            columns[size_t(c)] = true;
    }
    const QModelIndex current = view.currentIndex();
    // Only when no range exists does the current cell stand in, as a one-by-one block.
    if (ranges.isEmpty() && current.isValid()) {
        rows[size_t(current.row())] = true;
        columns[size_t(current.column())] = true;
    }
    for (int r = 0; r < rowCount; ++r)
        if (rows[size_t(r)])
            block.Rows.append(r);
    // Taking columns from the shown list keeps the visual order and drops a hidden column even if
    // it was selected.
    for (const int c : shown)
        if (columns[size_t(c)])
            block.Columns.append(c);
    // The mask starts all true only in the current-cell case; with ranges it starts false and is
    // filled below.
    block.Selected.assign(size_t(block.Rows.size() * block.Columns.size()), ranges.isEmpty());
    if (!ranges.isEmpty()) {
        // a single range is a rectangle: no need to ask cell by cell
        const bool rectangle = ranges.size() == 1;
        // With several ranges each cell is checked against the selection model, so the gaps
        // between ranges stay false.
        for (qsizetype r = 0; r < block.Rows.size(); ++r)
            for (qsizetype c = 0; c < block.Columns.size(); ++c)
                block.Selected[size_t(r * block.Columns.size() + c)] =
                    rectangle || selection->isSelected(model->index(block.Rows[r], block.Columns[c]));
    }
    // All shown columns and every cell must be selected; full-height selection of one column out
    // of three is not WholeRows, and the current-cell fallback never is.
    block.WholeRows = !ranges.isEmpty() && !block.Rows.isEmpty() && block.Columns.size() == shown.size()
                      && std::all_of(block.Selected.begin(), block.Selected.end(), [](bool s) { return s; });
    return block;
}

std::vector<int> SelectedRows(const QTableView& view)
{
    const TBlock block = Selected(view);
    return std::vector<int>(block.Rows.begin(), block.Rows.end());
}

namespace {

QString Quoted(const QString& text)
{
    // Text without tab, CR, LF or quote goes out as it is; otherwise quotes are doubled and the
    // whole is wrapped, so a"b becomes "a""b".
    if (!text.contains(u'\t') && !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(u'"'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString Title(const QTableView& view, int column)
{
    return view.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

QString PlainText(const QTableView& view, const TBlock& block)
{
    const QAbstractItemModel* model = view.model();
    QString text;
    if (block.WholeRows) {
        QStringList titles;
        for (const int c : block.Columns)
            titles.append(Quoted(Title(view, c)));
        text += titles.join(u'\t') + QStringLiteral("\r\n");
    }
    for (qsizetype r = 0; r < block.Rows.size(); ++r) {
        for (qsizetype c = 0; c < block.Columns.size(); ++c) {
            if (c > 0)
                text += u'\t';
            // An unselected cell inside the block still leaves its empty field between tabs, so
            // the columns stay aligned on paste.
            if (block.IsSelected(r, c))
                text += Quoted(model->index(block.Rows[r], block.Columns[c]).data(Qt::DisplayRole).toString());
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString Html(const QTableView& view, const TBlock& block)
{
    const QAbstractItemModel* model = view.model();
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>\n");
    if (block.WholeRows) {
        html += QStringLiteral("<tr>");
        for (const int c : block.Columns)
            html += QStringLiteral("<th>%1</th>").arg(Title(view, c).toHtmlEscaped());
        html += QStringLiteral("</tr>\n");
    }
    for (qsizetype r = 0; r < block.Rows.size(); ++r) {
        html += QStringLiteral("<tr>");
        for (qsizetype c = 0; c < block.Columns.size(); ++c) {
            const QModelIndex index = model->index(block.Rows[r], block.Columns[c]);
            // Only right alignment is carried over, as the cell's align attribute; any other
            // alignment gives a plain cell.
            const bool right = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>().testFlag(Qt::AlignRight);
            html += right ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
            if (block.IsSelected(r, c))
                html += index.data(Qt::DisplayRole).toString().toHtmlEscaped();
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table></body></html>\n");
    return html;
}

QMimeData* MimeData(const QTableView& view, const TBlock& block)
{
    auto* data = new QMimeData;
    // Both formats come from the same block, so a paste gets the same cells whichever format the
    // target takes.
    data->setText(PlainText(view, block));
    data->setHtml(Html(view, block));
    return data;
}

} // namespace GridSelection
