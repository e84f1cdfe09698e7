/*
 * Turns clipboard text into a block of cell strings, then into a plan that holds either (row,
 * column, value) targets or a single message. Split cuts the text into lines outside quotes and
 * chooses the separator. SplitLine then cuts each line into cells, unquoting as it goes. Read
 * converts one cell for its column. Place lays a block down from a starting cell, and Fill spreads
 * one value over listed cells. Each failure in Place, and each unreadable amount in Fill, clears
 * the targets and returns a message ending with the nothing-pasted sentence.
 */
#include "editor/PasteParser.h"

#include "platform/values/Bcd.h"

#include <algorithm>

namespace PasteParser {

namespace {

QString NothingPasted()
{
    return QStringLiteral(" Rien n'a été collé.");
}

// Rows are zero-based here and shown to the operator one-based.
QString Refusal(int row, const TColumn& column, const QString& why)
{
    return QStringLiteral("Ligne %1, colonne « %2 » : %3").arg(row + 1).arg(column.Title, why) + NothingPasted();
}

// A quote opens quoting only at the start of a cell, and only once per cell. Inside quotes a
// doubled quote gives one quote, and a lone quote ends quoting. With ';', the line "a;""b""";" c"
// (a quoted cell, then a second cell " c") yields a;"b" and " c". The last cell is always
// appended, so an empty line gives one empty cell.
QStringList SplitLine(const QString& line, QChar separator)
{
    QStringList cells;
    QString cell;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (quoted) {
            if (ch == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                cell += ch;
            }
        } else if (ch == u'"' && cell.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (ch == separator) {
            cells.append(cell);
            cell.clear();
            wasQuoted = false;
        } else {
            cell += ch;
        }
    }
    cells.append(cell);
    return cells;
}

} // namespace

QList<QStringList> Split(const QString& text)
{
    // lines first, quotes kept: a quoted cell may hold a line end
    QStringList lines;
    QString line;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // Every quote toggles the state, so a doubled quote inside a cell leaves it unchanged.
        if (ch == u'"')
            quoted = !quoted;
        if (!quoted && (ch == u'\r' || ch == u'\n')) {
            // CRLF counts as a single line end.
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            lines.append(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    // A final line end adds no empty last line, but empty lines in the middle are kept. Empty text
    // gives an empty block.
    if (!line.isEmpty())
        lines.append(line);
    const bool tabs = std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.contains(u'\t'); });
    // Tab is chosen when any line has a tab or no line has a semicolon; otherwise ';' is used.
    const QChar separator = tabs || !std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.contains(u';'); }) ? u'\t' : u';';
    QList<QStringList> block;
    for (const QString& l : lines)
        block.append(SplitLine(l, separator));
    return block;
}

QVariant Read(const TColumn& column, const QString& text, bool* ok)
{
    *ok = true;
    // A blank or whitespace-only cell is read as a null value with ok true, so pasting it empties
    // the cell.
    if (text.trimmed().isEmpty())
        return {};
    // Text columns keep the cell untrimmed, and only amounts are trimmed.
    if (!column.Amount)
        return text;
    // ok becomes false when the text does not parse within the column's scale and precision.
    const auto amount = TBcd::Parse(text.trimmed(), column.Scale, column.Precision);
    *ok = amount.has_value();
    return amount ? QVariant::fromValue(*amount) : QVariant();
}

TPlan Place(const QList<QStringList>& block, const std::vector<TColumn>& columns, int rowCount, int row, int column)
{
    TPlan plan;
    if (block.isEmpty()) {
        plan.Error = QStringLiteral("Le presse-papiers ne contient rien à coller.");
        return plan;
    }
    // The width is that of the longest line; shorter lines only fill their own cells.
    qsizetype width = 0;
    for (const QStringList& line : block)
        width = std::max(width, line.size());
    if (row + block.size() > rowCount) {
        plan.Error = QStringLiteral("Ligne %1 : le bloc collé compte %2 lignes à partir de la ligne %3, la grille s'arrête à la ligne %4.")
                         .arg(rowCount + 1)
                         .arg(block.size())
                         .arg(row + 1)
                         .arg(rowCount)
                     + NothingPasted();
        return plan;
    }
    if (column + width > qsizetype(columns.size())) {
        plan.Error = QStringLiteral("Ligne %1 : le bloc collé compte %2 colonnes à partir de « %3 », la grille n'en a que %4 à partir de là.")
                         .arg(row + 1)
                         .arg(width)
                         .arg(columns[size_t(column)].Title)
                         .arg(qsizetype(columns.size()) - column)
                     + NothingPasted();
        return plan;
    }
    for (qsizetype l = 0; l < block.size(); ++l) {
        for (qsizetype c = 0; c < block[l].size(); ++c) {
            const int r = row + int(l);
            const TColumn& target = columns[size_t(column + c)];
            const QString& text = block[l][c];
            // A non-editable column refuses the whole block, even when its cell text is blank.
            if (!target.Editable) {
                plan.Targets.clear();
                plan.Error = Refusal(r, target, QStringLiteral("cette colonne ne se modifie pas (« %1 »).").arg(text));
                return plan;
            }
            bool ok = false;
            QVariant value = Read(target, text, &ok);
            if (!ok) {
                plan.Targets.clear();
                plan.Error = Refusal(r, target, QStringLiteral("« %1 » n'est pas un montant valide.").arg(text));
                return plan;
            }
            // The column is stored as a position in columns, not as a field.
            plan.Targets.push_back({r, int(column + c), std::move(value)});
        }
    }
    return plan;
}

// Unlike Place, Fill silently skips cells in non-editable columns, and each cell's column is a
// position in columns.
TPlan Fill(const QString& value, const std::vector<TColumn>& columns, const std::vector<std::pair<int, int>>& cells)
{
    TPlan plan;
    for (const auto& [row, column] : cells) {
        const TColumn& target = columns[size_t(column)];
        if (!target.Editable)
            continue;
        bool ok = false;
        QVariant read = Read(target, value, &ok);
        if (!ok) {
            plan.Targets.clear();
            plan.Error = Refusal(row, target, QStringLiteral("« %1 » n'est pas un montant valide.").arg(value));
            return plan;
        }
        plan.Targets.push_back({row, column, std::move(read)});
    }
    // The plan is refused only when no selected cell was editable.
    if (plan.Targets.empty())
        plan.Error = QStringLiteral("Aucune des cellules sélectionnées ne se modifie.") + NothingPasted();
    return plan;
}

} // namespace PasteParser
