/*
 * Combo boxes whose entries carry hidden identifiers in ItemsIDs, optionally headed by a no-choice
 * entry and a none entry. The selected entry becomes an equality condition, "is null" for the none
 * entry or nothing for no choice, and its caption becomes the filter description. The dataset
 * subclass fills entries from a dataset after Clear has put back the leading ones.
 */
#include "filters/QRVComboBox.h"

TQRVComboBox::TQRVComboBox(QWidget* parent) : QComboBox(parent)
{
    // typed text never becomes an entry: the entries stay parallel to ItemsIDs
    setInsertPolicy(QComboBox::NoInsert);
}

QString TQRVComboBox::Text() const
{
    const QString shown = currentText();
    // A caption of one space is read as empty.
    return shown == QLatin1String(" ") ? QString() : shown;
}

void TQRVComboBox::SetText(const QString& Value)
{
    // A non-editable box selects only an exact, case-sensitive match; without one, findText gives
    // -1 and nothing is selected.
    if (isEditable())
        setEditText(Value);
    else
        setCurrentIndex(findText(Value, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TQRVComboBox::Clear()
{
    FItemsIDs.clear();
    clear();
    // The no-choice entry comes first, then the none entry; both have empty identifiers, and
    // nothing is selected afterwards.
    if (FNoChoiceAllowed) {
        addItem(FNoChoiceDesignation);
        FItemsIDs.append(QString());
    }
    if (FWithNoneSelection) {
        addItem(NoneCaption());
        FItemsIDs.append(QString());
    }
    setCurrentIndex(-1);
}

void TQRVComboBox::AddIDItem(const QString& ID, const QString& Caption)
{
    FItemsIDs.append(ID);
    addItem(Caption);
    // Each added entry moves the selection back to the first entry.
    setCurrentIndex(0);
}

QString TQRVComboBox::GetSelectedID() const
{
    const int index = currentIndex();
    return index < 0 ? QString() : ListItemAt(FItemsIDs, index);
}

int TQRVComboBox::GetSelectedIDAsInteger() const
{
    // An empty or non-numeric identifier gives -1, as does an index past ItemsIDs (the EListError
    // catch).
    try {
        bool ok = false;
        const int value = GetSelectedID().toInt(&ok);
        return ok ? value : -1;
    } catch (const EListError&) {
        return -1;
    }
}

QString TQRVComboBox::GetSQLClause(bool WithAnd)
{
    const int index = currentIndex();
    QString clause;
    // With both leading entries, entry 0 restricts nothing, entry 1 gives "F is null" and entry 2
    // gives "F=" and its identifier.
    if (index == -1 || (index == 0 && FNoChoiceAllowed)) {
        // no restriction
    } else if (FWithNoneSelection && index == (FNoChoiceAllowed ? 1 : 0)) {
        clause = FFieldname + QLatin1String(" is null");
    } else if (FStringIdentifiers) {
        clause = FFieldname + u'=' + QuotedStr(ListItemAt(FItemsIDs, index));
    } else {
        clause = FFieldname + u'=' + ListItemAt(FItemsIDs, index);
    }
    if (!clause.isEmpty() && WithAnd)
        clause.prepend(QLatin1String(" and "));
    if (!ControlEnabled(this))
        return QString();
    return clause;
}

void TQRVComboBox::AppendSQLClause(QString& Where)
{
    AppendControlClause(Where, *this);
}

QString TQRVComboBox::GetFilterDescription(const QString& Separator)
{
    const QString shown = Text();
    // A blank caption, or a disabled control, describes nothing.
    if (shown.trimmed().isEmpty() || !ControlEnabled(this))
        return QString();
    return FFieldLabel + QLatin1String(" : ") + shown + Separator;
}

TQRVDatasetComboBox::TQRVDatasetComboBox(QWidget* parent) : TQRVComboBox(parent) {}

void TQRVDatasetComboBox::LoadFromDataSet(TDataSet* DataSet)
{
    // Clear runs first so the leading entries precede the dataset's; the first entry is selected
    // at the end.
    Clear();
    ForEachDesignation(DataSet, [this](const QString& designation, const QString& id) {
        addItem(designation);
        ItemsIDs().append(id);
    });
    setCurrentIndex(0);
}
