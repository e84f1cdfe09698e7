/*
 * Check-lists whose entries carry hidden identifiers. The dataset subclass fills entries and
 * identifiers together, then turns the checked identifiers into a membership condition and the
 * checked captions into a description. The grid cell size follows Columns, ItemHeight and the
 * viewport width, and is recomputed on each resize.
 */
#include "filters/QRVCheckListBox.h"

#include <QResizeEvent>

#include <algorithm>

TQRVCheckListBox::TQRVCheckListBox(QWidget* parent) : QListWidget(parent)
{
    // Selection is separate from the check marks, which alone hold the choice.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);
}

void TQRVCheckListBox::AddCheckItem(const QString& Caption, bool Checked)
{
    auto* item = new QListWidgetItem(Caption, this);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

bool TQRVCheckListBox::Checked(int index) const
{
    return item(index)->checkState() == Qt::Checked;
}

void TQRVCheckListBox::SetChecked(int index, bool Value)
{
    item(index)->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
}

void TQRVCheckListBox::CheckAll()
{
    for (int i = 0; i < count(); ++i)
        SetChecked(i, true);
}

void TQRVCheckListBox::UnCheckAll()
{
    for (int i = 0; i < count(); ++i)
        SetChecked(i, false);
}

const QStringList& TQRVCheckListBox::GetCheckedIDs()
{
    // The returned list is reused: its contents stay valid only until the next call.
    FCheckedIDList.clear();
    for (int i = 0; i < count(); ++i)
        if (Checked(i))
            FCheckedIDList.append(ListItemAt(FItemIDList, i));
    return FCheckedIDList;
}

bool TQRVCheckListBox::AllChecked()
{
    // Compares with the identifier count, not the entry count; with no entries and no identifiers
    // it is true.
    return GetCheckedIDs().size() == FItemIDList.size();
}

bool TQRVCheckListBox::NoneChecked() const
{
    for (int i = 0; i < count(); ++i)
        if (Checked(i))
            return false;
    return true;
}

void TQRVCheckListBox::SetColumns(int Value)
{
    FColumns = qMax(0, Value);
    if (FColumns > 0) {
        setFlow(QListView::TopToBottom);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
    } else {
        setFlow(QListView::TopToBottom);
        setWrapping(false);
    }
    UpdateGrid();
}

void TQRVCheckListBox::SetItemHeight(int Value)
{
    FItemHeight = qMax(0, Value);
    UpdateGrid();
}

void TQRVCheckListBox::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    UpdateGrid();
}

void TQRVCheckListBox::UpdateGrid()
{
    // With both at zero the grid size is reset and the view sizes entries itself.
    if (FColumns == 0 && FItemHeight == 0) {
        setGridSize(QSize());
        return;
    }
    // E.g. a 300-pixel viewport in 3 columns gives 100-pixel cells; the height is ItemHeight or
    // the font height plus 2, and the width is kept at least 1.
    const int width = FColumns > 0 ? viewport()->width() / FColumns : viewport()->width();
    const int height = FItemHeight > 0 ? FItemHeight : fontMetrics().height() + 2;
    setGridSize(QSize(qMax(1, width), height));
}

TQRVDatasetCheckListBox::TQRVDatasetCheckListBox(QWidget* parent) : TQRVCheckListBox(parent) {}

void TQRVDatasetCheckListBox::LoadFromDataSet(TDataSet* DataSet, bool WithNoneItem)
{
    FHasNoneItem = WithNoneItem;
    // Entries and identifiers are cleared together and sorting stays off, so index i of each keeps
    // matching.
    clear();
    setSortingEnabled(false);
    ItemIDList().clear();
    if (FHasNoneItem) {
        // The none entry sits at index 0 with identifier "-1", checked like every other entry.
        AddCheckItem(FNoneSelectionDesignation.isEmpty() ? NoneCaption() : FNoneSelectionDesignation, true);
        ItemIDList().append(NoneID());
    }
    ForEachDesignation(DataSet, [this](const QString& designation, const QString& id) {
        AddCheckItem(designation, true);
        ItemIDList().append(id);
    });
}

QString CommaText(const QStringList& list)
{
    QStringList parts;
    parts.reserve(list.size());
    for (const QString& s : list) {
        // Anything at or below a space (blanks, control characters), a double quote or a comma
        // forces quoting, e.g. a b becomes "a b" and x"y becomes "x""y".
        const bool quote = std::any_of(s.begin(), s.end(), [](QChar c) {
            return c.unicode() <= u' ' || c == u'"' || c == u',';
        });
        if (quote)
            parts.append(u'"' + QString(s).replace(u'"', QLatin1String("\"\"")) + u'"');
        else
            parts.append(s);
    }
    return parts.join(u',');
}

QString TQRVDatasetCheckListBox::GetSQLClause(bool WithAnd)
{
    QString clause;
    const QStringList& ids = GetCheckedIDs();
    // every entry checked, as AllChecked says, restricts nothing
    if (ids.size() != ItemIDList().size()) {
        if (!ids.isEmpty()) {
            // The none entry's "-1" stays in the in-list too, e.g. checked -1, 3, 5 on F give " (F
            // in (-1,3,5) or F is null) ".
            const QString nullPart = FHasNoneItem && Checked(0) ? FFieldname + QLatin1String(" is null") : QString();
            QString listPart;
            if (FStringIdentifiers) {
                // the values are the comma text's pieces, its double quotes dropped: an
                // identifier holding a comma stands for two values, and one holding a double
                // quote loses it
                QStringList values = CommaText(ids).remove(u'"').split(u',');
                for (QString& value : values)
                    value = QuotedStr(value);
                listPart = FFieldname + QLatin1String(" in (") + values.join(u',') + u')';
            } else {
                // Numeric identifiers go into the list as they are.
                listPart = FFieldname + QLatin1String(" in (") + ids.join(u',') + u')';
            }
            clause = nullPart.isEmpty() ? listPart : listPart + QLatin1String(" or ") + nullPart;
            clause = QLatin1String(" (") + clause + QLatin1String(") ");
        }
    }
    if (!clause.isEmpty() && WithAnd)
        clause.prepend(QLatin1String(" and "));
    // The clause is built first, but a disabled control yields nothing.
    if (!ControlEnabled(this))
        return QString();
    return clause;
}

void TQRVDatasetCheckListBox::AppendSQLClause(QString& Where)
{
    AppendControlClause(Where, *this);
}

QString TQRVDatasetCheckListBox::GetFilterDescription(const QString& Separator)
{
    const QString captions = GetCheckedCaptions(Separator);
    return captions.isEmpty() ? QString() : FFieldLabel + QLatin1String(" : ") + captions;
}

QString TQRVDatasetCheckListBox::GetCheckedCaptions(const QString& Separator) const
{
    if (!ControlEnabled(this))
        return QString();
    QStringList captions;
    for (int i = 0; i < count(); ++i)
        if (Checked(i))
            captions.append(item(i)->text());
    // All or none checked describes no restriction, so nothing is returned.
    if (captions.isEmpty() || captions.size() == count())
        return QString();
    return captions.join(u',') + Separator;
}
