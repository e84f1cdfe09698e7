/*
 * Holds rows fetched from a provider in a record store and shows them through a view that applies
 * the current index order and filter, with a cursor (FCurrent, FBof, FEof) over the view's record
 * indexes. Edits stay in a pending buffer until Post writes the fields that differ to the store
 * and records them in the change log; Delete marks the row deleted in the log and takes it out of
 * the view. Record indexes and stored rows differ: RowAt maps one to the other, and IsLive leaves
 * out rows removed or deleted. Changes are announced by signals, most of them in about-to and done
 * pairs.
 */
#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/DataSetProvider.h"
#include "platform/dataset/FieldValues.h"
#include "platform/dataset/FilterExpression.h"
#include "platform/dataset/RowLoader.h"
#include "platform/sql/DatabaseError.h"

#include <QScopedValueRollback>
#include <algorithm>
#include <iterator>

namespace {

// Thrown where the cursor is at -1, with no current record to act on.
[[noreturn]] void EmptyDataSet()
{
    throw EDatabaseError(QStringLiteral("Impossible d'effectuer cette opération sur un ensemble de données vide"));
}

// 0, 1, 2…: a vector built from two of these is sized once and each row written once.
struct TRowCounter {
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::uint32_t*;
    using reference = std::uint32_t;

    // The value the iterator yields; TRowCounter{0} to TRowCounter{n} yields n values, 0 to n-1.
    std::uint32_t Row = 0;

    std::uint32_t operator*() const { return Row; }
    TRowCounter& operator++()
    {
        ++Row;
        return *this;
    }
    // Post-increment hands back the value from before the step.
    TRowCounter operator++(int)
    {
        const TRowCounter before = *this;
        ++Row;
        return before;
    }
    bool operator==(const TRowCounter&) const = default;
};

} // namespace

// --- TClientDataSet -------------------------------------------------------------------

TClientDataSet::TClientDataSet(QObject* owner) : QObject(owner), IndexDefs(*this), FView(FStore) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::SetProvider(TDataSetProvider* provider)
{
    FProvider = provider;
}

TDataSetProvider* TClientDataSet::Provider() const
{
    // A provider set directly wins over ProviderName; the name is looked up among the parent's
    // children at every call.
    if (FProvider)
        return FProvider;
    if (!ProviderName.isEmpty() && parent())
        return parent()->findChild<TDataSetProvider*>(ProviderName);
    return nullptr;
}

void TClientDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(DataSetTexts::ClosedDataSet());
}

void TClientDataSet::SetState(TDataSetState state)
{
    if (FState != state) {
        FState = state;
        emit StateChanged();
    }
}

void TClientDataSet::SetActive(bool active)
{
    if (active == Active())
        return;
    if (active) {
        TDataSetProvider* provider = Provider();
        if (!provider)
            throw EDatabaseError(DataSetTexts::MissingProvider());
        // the rows are fetched before anything of the dataset changes: a failure leaves it as it was
        TRowLoader loader(PersistentFieldDefs());
        provider->Fill(loader, CommandText);
        AdoptRows(loader);
        return;
    }
    // Taken before ClearContents empties the log, so ChangeLogChanged fires only when changes were
    // discarded.
    const bool hadChanges = !FChangeLog.Empty();
    emit AboutToReset();
    // Set directly rather than through SetState, so StateChanged is emitted once, after Reset.
    FState = TDataSetState::dsInactive;
    FEdit.Clear();
    ClearContents();
    FCurrent = -1;
    FEof = FBof = true;
    emit Reset();
    emit StateChanged();
    emit CurrentChanged(-1);
    if (hadChanges)
        emit ChangeLogChanged();
}

void TClientDataSet::ClearContents()
{
    // Leaves no rows, no changes, no view order or filter, and only the persistent fields; state
    // and cursor are left to the caller.
    FStore.Reset({});
    FChangeLog.Clear();
    ClearRemoved();
    FIndexes.Clear();
    FFilter.reset();
    FRowFilter = nullptr;
    ConfigureView();
    FView.Reset(0);
    FFields.DropNonPersistent();
}

std::vector<TFieldDef> TClientDataSet::PersistentFieldDefs() const
{
    return FFields.PersistentDefs();
}

void TClientDataSet::AdoptRows(TRowLoader& loader)
{
    emit AboutToReset();
    try {
        FFields.Adopt(this, loader.Fields(), loader.MadeFields());
        // The rows are moved out of the loader, which is not read again.
        FStore = std::move(loader.Store());
        FChangeLog.Reset(FieldCount());
        ClearRemoved();
        QList<TIndexDef> defs;
        for (int i = 0; i < IndexDefs.Count(); ++i)
            defs.append(IndexDefs[i]);
        FIndexes.Assign(defs);
        FFilter.reset();
        // A filter is compiled only when filtering is on and its text holds more than blanks; a
        // compile failure lands in the catch below, which closes the dataset.
        if (FFiltered && !FFilterText.trimmed().isEmpty())
            FFilter = TFilterExpression::Compile(FFilterText, *this);
        ConfigureView();
        FState = TDataSetState::dsBrowse;
        // false: this method emits AboutToReset and Reset around the whole adoption itself.
        RebuildView(false);
    } catch (...) {
        FState = TDataSetState::dsInactive;
        ClearContents();
        emit Reset();
        throw;
    }
    // The cursor starts at the first record, or at -1 when none passes the filter.
    FCurrent = RecordCount() > 0 ? 0 : -1;
    FBof = true;
    FEof = RecordCount() == 0;
    emit Reset();
    emit StateChanged();
    emit CurrentChanged(FCurrent);
}

void TClientDataSet::Execute()
{
    TDataSetProvider* provider = Provider();
    if (!provider)
        throw EDatabaseError(DataSetTexts::MissingProvider());
    provider->Execute(CommandText);
}

// --- fields ---------------------------------------------------------------------------

TField& TClientDataSet::DefineField(const QString& name, TFieldType type, int size, int precision)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Impossible de définir le champ « %1 » sur un ensemble de données ouvert").arg(name));
    return FFields.Define(this, name, type, size, precision);
}

TField* TClientDataSet::FindField(const QString& name) const
{
    return FFields.Find(name);
}

TField& TClientDataSet::FieldByName(const QString& name) const
{
    return FFields.ByName(name);
}

// --- stored values --------------------------------------------------------------------

QVariant TClientDataSet::ReadStore(std::uint32_t row, int field) const
{
    const TField& f = FFields[field];
    return ReadFieldValue(FStore, row, field, f.DataType(), f.Size());
}

void TClientDataSet::WriteStore(std::uint32_t row, int field, const QVariant& value)
{
    WriteFieldValue(FStore, row, field, FFields[field].DataType(), value);
}

QVariant TClientDataSet::StoredValue(std::uint32_t row, int field) const
{
    return ReadStore(row, field);
}

QVariant TClientDataSet::CurrentFieldValue(const TField& field) const
{
    CheckActive();
    if (FCurrent < 0)
        return {};
    // While editing, the current record reads its pending values.
    if (FState == TDataSetState::dsEdit)
        return EditValue(field.Index());
    return ReadStore(RowAt(FCurrent), field.Index());
}

std::vector<int> TClientDataSet::WritableFields() const
{
    std::vector<int> fields;
    // A read-only field still counts as writable when its provider flags put it in updates.
    fields.reserve(size_t(FFields.Count()));
    for (int f = 0; f < FFields.Count(); ++f)
        if (!FFields[f].ReadOnly || FFields[f].ProviderFlags.testFlag(TProviderFlag::pfInUpdate))
            fields.push_back(f);
    return fields;
}

void TClientDataSet::SetCurrentFieldValue(const TField& field, const QVariant& value)
{
    CheckActive();
    if (FState != TDataSetState::dsEdit)
        throw EDatabaseError(QStringLiteral("L'ensemble de données n'est pas en mode modification"));
    if (field.ReadOnly)
        throw EDatabaseError(QStringLiteral("Le champ « %1 » ne peut pas être modifié").arg(field.FieldName()));
    // The value is coerced to the field's type when set; the store is untouched until Post.
    FEdit.Set(field.Index(), field.Coerce(value));
}

QVariant TClientDataSet::EditValue(int field) const
{
    // A field not set reads the stored row being edited, which is why Edit copies nothing.
    return FEdit.IsSet(field) ? FEdit.Value(field) : ReadStore(FEdit.Row(), field);
}

QVariant TClientDataSet::ValueAt(int recIndex, int field) const
{
    // Only the current record shows pending values; every other record reads the store.
    if (FState == TDataSetState::dsEdit && recIndex == FCurrent)
        return EditValue(field);
    return ReadStore(RowAt(recIndex), field);
}

QString TClientDataSet::DisplayTextAt(int recIndex, int field) const
{
    return FormatFieldValue(ValueAt(recIndex, field));
}

// --- cursor ---------------------------------------------------------------------------

int TClientDataSet::RecordCount() const
{
    CheckActive();
    // The records that pass the view's order and filter, not all the stored rows.
    return FView.Count();
}

void TClientDataSet::MoveTo(int recIndex, bool force)
{
    // force emits CurrentChanged for an unchanged index, needed after the view changed and that
    // index may name another row.
    if (force || recIndex != FCurrent) {
        FCurrent = recIndex;
        emit CurrentChanged(recIndex);
    }
}

void TClientDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    MoveToFirst(false);
}

void TClientDataSet::MoveToFirst(bool force)
{
    MoveTo(RecordCount() > 0 ? 0 : -1, force);
    FBof = true;
    FEof = RecordCount() == 0;
}

void TClientDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    // On an empty dataset this moves to -1, since RecordCount() - 1 is -1.
    MoveTo(RecordCount() - 1);
    FEof = true;
    FBof = RecordCount() == 0;
}

void TClientDataSet::Next()
{
    CheckActive();
    CheckBrowseMode();
    // At the last record the cursor stays and only FEof is set: with 3 records at index 2, Next
    // leaves FCurrent at 2.
    if (FCurrent + 1 < RecordCount()) {
        MoveTo(FCurrent + 1);
        FBof = FEof = false;
    } else {
        FEof = true;
    }
}

void TClientDataSet::Prior()
{
    CheckActive();
    CheckBrowseMode();
    if (FCurrent > 0) {
        MoveTo(FCurrent - 1);
        FBof = FEof = false;
    } else {
        FBof = true;
    }
}

void TClientDataSet::SetRecNo(int recNo)
{
    CheckActive();
    // RecNo counts from 1; a number out of range or already current does nothing, and only a real
    // move posts a pending edit.
    if (recNo < 1 || recNo > RecordCount() || recNo == RecNo())
        return;
    CheckBrowseMode();
    MoveTo(recNo - 1);
    FBof = FEof = false;
}

bool TClientDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    const QStringList names = SplitFieldNames(keyFields);
    // A single value is wrapped into a list of one, so that one field takes a plain value and
    // several take a list.
    QVariantList values = keyValues.metaType().id() == QMetaType::QVariantList ? keyValues.toList() : QVariantList{keyValues};
    if (names.isEmpty() || names.size() != values.size())
        throw EDatabaseError(QStringLiteral("Recherche incorrecte : %1 champ(s) pour %2 valeur(s)").arg(names.size()).arg(values.size()));

    const bool partial = options.testFlag(TLocateOption::loPartialKey);
    const bool noCase = options.testFlag(TLocateOption::loCaseInsensitive);
    std::vector<TKeyPart> parts;
    std::vector<TKeyValue> keys;
    for (int i = 0; i < names.size(); ++i) {
        const TField& field = FieldByName(names[i]);
        const TKeyType type = KeyTypeOf(field.DataType());
        // Case is ignored only for text keys, even when loCaseInsensitive is given.
        parts.push_back({field.Index(), type, false, noCase && type == TKeyType::Text});
        // Each value is coerced to its field's type and put in stored form so that it compares
        // like the store; a null value stays an empty key.
        keys.push_back(values[i].isNull() ? TKeyValue() : StoredForm(field.DataType(), field.Coerce(values[i])));
    }
    const int count = RecordCount();
    // A scan in view order: the first match becomes current, and the cursor does not move when
    // none matches.
    for (int r = 0; r < count; ++r) {
        const std::uint32_t row = RowAt(r);
        bool match = true;
        for (size_t k = 0; k < keys.size() && match; ++k)
            match = TKeyComparator::Matches(FStore, parts[k], row, keys[k], partial);
        if (match) {
            MoveTo(r);
            FBof = FEof = false;
            return true;
        }
    }
    return false;
}

// --- editing --------------------------------------------------------------------------

void TClientDataSet::Edit()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit)
        return;
    if (FCurrent < 0)
        EmptyDataSet();
    // nothing is read here: a field not set reads the store
    FEdit.Start(RowAt(FCurrent), FieldCount());
    SetState(TDataSetState::dsEdit);
}

void TClientDataSet::Post()
{
    CheckActive();
    if (FState != TDataSetState::dsEdit)
        throw EDatabaseError(QStringLiteral("L'ensemble de données n'est pas en mode modification"));
    const std::uint32_t row = FEdit.Row();
    // A required field fails when its pending value is invalid or, when not set, when the store
    // holds null for it.
    for (int f = 0; f < FFields.Count(); ++f)
        if (FFields[f].Required && (FEdit.IsSet(f) ? !FEdit.Value(f).isValid() : FStore.IsNull(row, f)))
            throw EDatabaseError(QStringLiteral("Le champ « %1 » doit avoir une valeur").arg(FFields[f].FieldName()));
    // only the fields set can differ from what is stored
    std::vector<int> changed;
    for (const int f : FEdit.Fields())
        if (FEdit.Value(f) != ReadStore(row, f))
            changed.push_back(f);
    // When no set field differs, nothing is written and no change is signalled, but the state
    // still goes back to browse.
    if (!changed.empty()) {
        emit StoredRowAboutToChange(row);
        for (const int f : changed)
            WriteChanged(row, f, FEdit.Value(f));
        // a row edited back to what was loaded has nothing left to write
        FChangeLog.EraseIfSettled(row);
        emit StoredRowChanged(row);
        emit ChangeLogChanged();
    }
    FEdit.Clear();
    SetState(TDataSetState::dsBrowse);
    emit RecordChanged(FCurrent);
}

void TClientDataSet::Cancel()
{
    if (FState != TDataSetState::dsEdit)
        return;
    FEdit.Clear();
    SetState(TDataSetState::dsBrowse);
    emit RecordChanged(FCurrent);
}

void TClientDataSet::CheckBrowseMode()
{
    if (FState == TDataSetState::dsEdit)
        Post();
}

void TClientDataSet::Delete()
{
    CheckActive();
    // A pending edit is dropped, not posted, before the row goes.
    Cancel();
    if (FCurrent < 0)
        EmptyDataSet();
    const std::uint32_t row = RowAt(FCurrent);
    emit StoredRowAboutToChange(row);
    // The row stays in the store, only marked deleted; IsLive leaves it out from now on.
    FChangeLog.MarkDeleted(row);
    RemoveRecord(FCurrent);
    emit StoredRowChanged(row);
    emit ChangeLogChanged();
}

void TClientDataSet::Append()
{
    throw EDatabaseError(QStringLiteral("Impossible d'ajouter un enregistrement ici : les lignes viennent de la base de données"));
}

// --- filter and indexes ---------------------------------------------------------------

void TClientDataSet::MarkRemoved(std::uint32_t row)
{
    // FRemoved grows to the store's row count only at the first removal, so an empty vector means
    // none removed.
    if (FRemoved.size() < FStore.RowCount())
        FRemoved.resize(FStore.RowCount(), false);
    if (!FRemoved[row]) {
        FRemoved[row] = true;
        ++FRemovedCount;
    }
}

void TClientDataSet::ClearRemoved()
{
    FRemoved.clear();
    FRemovedCount = 0;
}

bool TClientDataSet::IsLive(std::uint32_t row) const
{
    if (row < FRemoved.size() && FRemoved[row])
        return false;
    return !FChangeLog.IsDeleted(row);
}

bool TClientDataSet::IsLiveRow(std::uint32_t row) const
{
    return row < FStore.RowCount() && IsLive(row);
}

int TClientDataSet::RecIndexOf(std::uint32_t row) const
{
    return IsLive(row) ? FView.IndexOf(row) : -1;
}

void TClientDataSet::RemoveRecord(int recIndex)
{
    emit AboutToRemoveRecord(recIndex);
    FView.RemoveAt(recIndex);
    emit RecordRemoved(recIndex);
    const int count = RecordCount();
    if (recIndex == FCurrent) {
        // The cursor keeps its index, now the next record, or moves to the new last one: with 3
        // records and index 2 removed, it goes to 1 with FEof set.
        MoveTo(recIndex < count ? recIndex : count - 1, true);
        FEof = count == 0 || recIndex >= count;
        FBof = count == 0;
    } else if (recIndex < FCurrent) {
        // A record removed before the current one shifts it down by one, keeping the same row
        // current.
        MoveTo(FCurrent - 1, true);
    }
}

void TClientDataSet::InsertRecord(std::uint32_t row)
{
    // A row the view's selection rejects is not shown.
    if (!FView.Passes(row))
        return;
    const int recIndex = FView.PlaceOf(row);
    emit AboutToInsertRecord(recIndex);
    FView.Insert(row);
    emit RecordInserted(recIndex);
    // An empty view gets its new record as current; an insertion at or before the cursor shifts it
    // on by one, keeping the same row current.
    if (FCurrent < 0)
        MoveToFirst(true);
    else if (recIndex <= FCurrent)
        MoveTo(FCurrent + 1, true);
}

std::vector<std::uint32_t> TClientDataSet::LiveRows() const
{
    // With no row removed or deleted, every stored row is live, 0 to RowCount() - 1.
    if (FRemoved.empty() && FChangeLog.DeletedCount() == 0) {
        // written once, not cleared first: a filter of a million rows starts here
        return std::vector<std::uint32_t>(TRowCounter{0}, TRowCounter{FStore.RowCount()});
    }
    std::vector<std::uint32_t> rows;
    rows.reserve(FStore.RowCount());
    for (std::uint32_t r = 0; r < FStore.RowCount(); ++r)
        if (IsLive(r))
            rows.push_back(r);
    return rows;
}

TFieldLookup TClientDataSet::FieldLookup() const
{
    return [this](const QString& name) -> const TField& { return FieldByName(name); };
}

void TClientDataSet::ConfigureView()
{
    const TIndexDef* index = FIndexName.isEmpty() ? nullptr : FIndexes.Find(FIndexName);
    FView.SetOrder(index ? TIndexList::KeyParts(*index, FieldLookup()) : std::vector<TKeyPart>{});
    FView.SetSelect(ViewSelect());
}

void TClientDataSet::RebuildView(bool notify)
{
    if (notify)
        emit AboutToReset();
    // With no order, selection or excluded rows, the view is every stored row in store order,
    // reset to a count without a list.
    const bool anyDeleted = !FRemoved.empty() || FChangeLog.DeletedCount() > 0;
    if (!FView.HasOrder() && !FView.HasSelect() && !anyDeleted)
        FView.Reset(FStore.RowCount());
    else
        FView.Rebuild(LiveRows());
    // the current record stays within the records, whoever moves it afterwards
    FCurrent = std::min(FCurrent, RecordCount() - 1);
    if (notify) {
        // FResetKeepsRows is true only while this Reset is emitted and gets its former value back
        // afterwards, even when a handler throws.
        const QScopedValueRollback keepsRows(FResetKeepsRows, true);
        emit Reset();
    }
}

void TClientDataSet::SetFilter(const QString& filter)
{
    if (filter == FFilterText)
        return;
    // While closed or not filtering only the text is kept; it is compiled when filtering starts.
    // Compiling before any assignment leaves the old filter in place when the new one throws.
    if (Active() && FFiltered) {
        CheckBrowseMode();
        std::unique_ptr<TFilterExpression> compiled;
        if (!filter.trimmed().isEmpty())
            compiled = TFilterExpression::Compile(filter, *this);
        FFilterText = filter;
        FFilter = std::move(compiled);
        ConfigureView();
        RebuildView(true);
        MoveToFirst(true);
        return;
    }
    FFilterText = filter;
}

void TClientDataSet::SetFiltered(bool filtered)
{
    if (filtered == FFiltered)
        return;
    if (!Active()) {
        FFiltered = filtered;
        return;
    }
    CheckBrowseMode();
    std::unique_ptr<TFilterExpression> compiled;
    if (filtered && !FFilterText.trimmed().isEmpty())
        compiled = TFilterExpression::Compile(FFilterText, *this);
    FFiltered = filtered;
    FFilter = std::move(compiled);
    ConfigureView();
    RebuildView(true);
    MoveToFirst(true);
}

void TClientDataSet::DisableControls()
{
    // Calls nest: only the outermost emits AboutToReset and blocks signals.
    if (FControlsDisabled++ == 0) {
        emit AboutToReset();
        blockSignals(true);
    }
}

void TClientDataSet::EnableControls()
{
    // A call with nothing disabled does nothing; the last matching one unblocks signals and emits
    // a full refresh, since the signals blocked in between were not delivered.
    if (FControlsDisabled == 0 || --FControlsDisabled > 0)
        return;
    blockSignals(false);
    emit Reset();
    emit StateChanged();
    emit CurrentChanged(Active() ? FCurrent : -1);
    emit ChangeLogChanged();
}

void TClientDataSet::AddIndex(const QString& name, const QString& fields, TIndexOptions options,
                              const QString& descFields, const QString& caseInsFields, int groupingLevel)
{
    CheckActive();
    FIndexes.Add(TIndexDef{name, fields, options, descFields, caseInsFields, groupingLevel}, FieldLookup());
}

void TClientDataSet::SetIndexName(const QString& name)
{
    if (!Active()) {
        FIndexName = name;
        return;
    }
    CheckBrowseMode();
    if (!name.isEmpty()) {
        // A name from IndexDefs has its index refreshed; one known only to FIndexes, added by
        // AddIndex, is used as it is; any other name throws before anything changes.
        if (const TIndexDef* def = IndexDefs.Find(name))
            FIndexes.Refresh(*def, FieldLookup());
        else if (!FIndexes.Find(name))
            throw EDatabaseError(QStringLiteral("Index « %1 » introuvable").arg(name));
    }
    // the current record stays current in the new order
    const std::int64_t currentRow = FCurrent >= 0 ? std::int64_t(RowAt(FCurrent)) : -1;
    FIndexName = name;
    ConfigureView();
    RebuildView(true);
    // The 64-bit value keeps -1 apart from every stored row; a row no longer in the view leaves
    // the first record current.
    const int found = currentRow >= 0 ? FView.IndexOf(std::uint32_t(currentRow)) : -1;
    const int recIndex = found >= 0 ? found : (RecordCount() > 0 ? 0 : -1);
    MoveTo(recIndex, true);
    // FBof is set at the first record or when there is none.
    FBof = recIndex <= 0;
    FEof = RecordCount() == 0;
}
