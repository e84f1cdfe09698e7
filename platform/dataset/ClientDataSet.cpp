#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/DataSetProvider.h"
#include "platform/dataset/FilterExpression.h"
#include "platform/dataset/KeyComparator.h"
#include "platform/dataset/RowLoader.h"
#include "platform/dataset/TextCollation.h"
#include "platform/sql/DatabaseError.h"
#include "platform/text/Win1252.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <bit>
#include <limits>

namespace {

using TKind = TRecordStore::TColumnKind;

QStringList SplitNames(const QString& names)
{
    QStringList result;
    for (const QString& name : names.split(u';', Qt::SkipEmptyParts))
        result.append(name.trimmed());
    return result;
}

[[noreturn]] void EmptyDataSet()
{
    throw EDatabaseError(QStringLiteral("Impossible d'effectuer cette opération sur un ensemble de données vide"));
}

} // namespace

// --- TIndexDefs -----------------------------------------------------------------------

TIndexDef* TIndexDefs::Find(const QString& name)
{
    for (TIndexDef& def : FDefs)
        if (def.Name == name)
            return &def;
    return nullptr;
}

void TIndexDefs::Update()
{
    FDefs = FOwner.LiveIndexes();
}

// --- TClientDataSet -------------------------------------------------------------------

TClientDataSet::TClientDataSet(QObject* owner) : QObject(owner), IndexDefs(*this) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::SetProvider(TDataSetProvider* provider)
{
    FProvider = provider;
}

TDataSetProvider* TClientDataSet::Provider() const
{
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
    const bool hadChanges = !FChanges.empty();
    emit AboutToReset();
    FState = TDataSetState::dsInactive;
    ClearEditBuffer();
    FStore.Reset({});
    FChanges.clear();
    FDeletedCount = 0;
    FView.clear();
    FView.shrink_to_fit();
    FViewIsIdentity = true;
    FRemoved.clear();
    FLiveIndexes.clear();
    FFilter.reset();
    DropNonPersistentFields();
    FCurrent = -1;
    FEof = FBof = true;
    emit Reset();
    emit StateChanged();
    emit CurrentChanged(-1);
    if (hadChanges)
        emit ChangeLogChanged();
}

std::vector<TFieldDef> TClientDataSet::PersistentFieldDefs() const
{
    std::vector<TFieldDef> defs;
    for (const auto& field : FFields)
        if (field->IsPersistent())
            defs.push_back({field->FieldName(), field->DataType(), field->Size(), field->Precision(), {}, {}, false});
    return defs;
}

void TClientDataSet::AdoptRows(TRowLoader& loader)
{
    emit AboutToReset();
    try {
        const std::vector<TFieldDef>& defs = loader.Fields();
        if (loader.MadeFields()) {
            FFields.clear();
            for (const TFieldDef& def : defs) {
                auto field = std::make_unique<TField>(this, def.Name, def.Type, def.Size, def.Precision);
                field->FIndex = int(FFields.size());
                FFields.push_back(std::move(field));
            }
        }
        for (size_t f = 0; f < FFields.size(); ++f) {
            FFields[f]->OriginTable = defs[f].OriginTable;
            FFields[f]->OriginColumn = defs[f].OriginColumn;
            FFields[f]->InexactOrigin = defs[f].InexactOrigin;
        }
        FStore = std::move(loader.Store());
        FChanges.clear();
        FDeletedCount = 0;
        FRemoved.clear();
        FLiveIndexes.clear();
        for (int i = 0; i < IndexDefs.Count(); ++i)
            FLiveIndexes.append(IndexDefs[i]);
        FFilter.reset();
        if (FFiltered && !FFilterText.trimmed().isEmpty())
            FFilter = TFilterExpression::Compile(FFilterText, *this);
        FState = TDataSetState::dsBrowse;
        RebuildView(false);
    } catch (...) {
        FState = TDataSetState::dsInactive;
        FStore.Reset({});
        FView.clear();
        FViewIsIdentity = true;
        FLiveIndexes.clear();
        DropNonPersistentFields();
        emit Reset();
        throw;
    }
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
    auto field = std::make_unique<TField>(this, name, type, size, precision);
    field->FPersistent = true;
    field->FIndex = int(FFields.size());
    FFields.push_back(std::move(field));
    return *FFields.back();
}

TField* TClientDataSet::FindField(const QString& name) const
{
    for (const auto& field : FFields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TField& TClientDataSet::FieldByName(const QString& name) const
{
    if (TField* field = FindField(name))
        return *field;
    throw EDatabaseError(QStringLiteral("Champ « %1 » introuvable").arg(name));
}

void TClientDataSet::DropNonPersistentFields()
{
    std::erase_if(FFields, [](const std::unique_ptr<TField>& f) { return !f->IsPersistent(); });
    for (size_t i = 0; i < FFields.size(); ++i)
        FFields[i]->FIndex = int(i);
}

// --- stored values --------------------------------------------------------------------

QVariant TClientDataSet::ReadStore(std::uint32_t row, int field) const
{
    if (FStore.IsNull(row, field))
        return {};
    const TField& f = *FFields[size_t(field)];
    switch (f.DataType()) {
    case TFieldType::Integer: return FStore.Int32(row, field);
    case TFieldType::Boolean: return FStore.Int32(row, field) != 0;
    case TFieldType::Date: return QDate::fromJulianDay(FStore.Int32(row, field));
    case TFieldType::Time: return QTime::fromMSecsSinceStartOfDay(FStore.Int32(row, field));
    case TFieldType::Largeint: return qlonglong(FStore.Int64(row, field));
    case TFieldType::FMTBcd: return QVariant::fromValue(TBcd(FStore.Int64(row, field), f.Size()));
    case TFieldType::Float: return std::bit_cast<double>(FStore.Int64(row, field));
    case TFieldType::DateTime: {
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(FStore.Int64(row, field), Qt::UTC);
        return QDateTime(utc.date(), utc.time());
    }
    case TFieldType::String:
    case TFieldType::Memo: return Win1252::Decode(FStore.Text(row, field));
    default: {
        const std::string_view bytes = FStore.Text(row, field);
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    }
}

void TClientDataSet::WriteStore(std::uint32_t row, int field, const QVariant& value)
{
    const TFieldType type = FFields[size_t(field)]->DataType();
    const TKeyValue stored = StoredForm(type, value);
    if (stored.Null) {
        FStore.SetNull(row, field, true);
        return;
    }
    switch (FStore.Kind(field)) {
    case TKind::Int32: FStore.SetInt32(row, field, std::int32_t(stored.Integer)); break;
    case TKind::Int64: FStore.SetInt64(row, field, type == TFieldType::Float ? std::bit_cast<std::int64_t>(stored.Float) : stored.Integer); break;
    case TKind::Text: FStore.SetText(row, field, stored.Bytes); break;
    }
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
    if (FState == TDataSetState::dsEdit)
        return EditValue(field.Index());
    return ReadStore(RowAt(FCurrent), field.Index());
}

void TClientDataSet::SetCurrentFieldValue(const TField& field, const QVariant& value)
{
    CheckActive();
    if (FState != TDataSetState::dsEdit)
        throw EDatabaseError(QStringLiteral("L'ensemble de données n'est pas en mode modification"));
    if (field.ReadOnly)
        throw EDatabaseError(QStringLiteral("Le champ « %1 » ne peut pas être modifié").arg(field.FieldName()));
    const auto f = size_t(field.Index());
    FEditBuffer[f] = field.Coerce(value);
    if (!FEditSet[f]) {
        FEditSet[f] = 1;
        FEditFields.push_back(int(f));
    }
}

QVariant TClientDataSet::EditValue(int field) const
{
    return FEditSet[size_t(field)] ? FEditBuffer[size_t(field)] : ReadStore(FEditRow, field);
}

void TClientDataSet::ClearEditBuffer()
{
    for (const int f : FEditFields) {
        FEditSet[size_t(f)] = 0;
        FEditBuffer[size_t(f)] = QVariant();
    }
    FEditFields.clear();
}

QVariant TClientDataSet::ValueAt(int recIndex, int field) const
{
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
    return FViewIsIdentity ? int(FStore.RowCount()) : int(FView.size());
}

void TClientDataSet::MoveTo(int recIndex, bool force)
{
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
    MoveTo(RecordCount() - 1);
    FEof = true;
    FBof = RecordCount() == 0;
}

void TClientDataSet::Next()
{
    CheckActive();
    CheckBrowseMode();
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
    const QStringList names = SplitNames(keyFields);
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
        parts.push_back({field.Index(), type, false, noCase && type == TKeyType::Text});
        keys.push_back(values[i].isNull() ? TKeyValue() : StoredForm(field.DataType(), field.Coerce(values[i])));
    }
    const int count = RecordCount();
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
    FEditRow = RowAt(FCurrent);
    // nothing is read here: a field not set reads the store
    ClearEditBuffer();
    FEditBuffer.resize(FFields.size());
    FEditSet.resize(FFields.size(), 0);
    SetState(TDataSetState::dsEdit);
}

void TClientDataSet::Post()
{
    CheckActive();
    if (FState != TDataSetState::dsEdit)
        throw EDatabaseError(QStringLiteral("L'ensemble de données n'est pas en mode modification"));
    for (const auto& field : FFields) {
        const auto f = size_t(field->Index());
        if (field->Required && (FEditSet[f] ? !FEditBuffer[f].isValid() : FStore.IsNull(FEditRow, int(f))))
            throw EDatabaseError(QStringLiteral("Le champ « %1 » doit avoir une valeur").arg(field->FieldName()));
    }
    // only the fields set can differ from what is stored
    std::vector<int> changed;
    for (const int f : FEditFields)
        if (FEditBuffer[size_t(f)] != ReadStore(FEditRow, f))
            changed.push_back(f);
    if (!changed.empty()) {
        emit StoredRowAboutToChange(FEditRow);
        const auto entry = ChangeOf(FEditRow);
        TRowChange& change = entry->second;
        for (const int f : changed)
            WriteChanged(FEditRow, change, f, FEditBuffer[size_t(f)]);
        // a row edited back to what was loaded has nothing left to write
        if (!change.Deleted && std::find(change.Changed.begin(), change.Changed.end(), true) == change.Changed.end())
            EraseChange(entry);
        emit StoredRowChanged(FEditRow);
        emit ChangeLogChanged();
    }
    ClearEditBuffer();
    SetState(TDataSetState::dsBrowse);
    emit RecordChanged(FCurrent);
}

void TClientDataSet::Cancel()
{
    if (FState != TDataSetState::dsEdit)
        return;
    ClearEditBuffer();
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
    Cancel();
    if (FCurrent < 0)
        EmptyDataSet();
    const std::uint32_t row = RowAt(FCurrent);
    emit StoredRowAboutToChange(row);
    ChangeOf(row)->second.Deleted = true;
    ++FDeletedCount;
    RemoveRecord(FCurrent);
    emit StoredRowChanged(row);
    emit ChangeLogChanged();
}

void TClientDataSet::Append()
{
    throw EDatabaseError(QStringLiteral("Impossible d'ajouter un enregistrement ici : les lignes viennent de la base de données"));
}

// --- change log -----------------------------------------------------------------------

void TClientDataSet::CancelUpdates()
{
    if (!Active())
        return;
    Cancel();
    if (FChanges.empty())
        return;
    emit AboutToReset();
    for (const auto& [row, change] : FChanges)
        for (size_t f = 0; f < change.Original.size(); ++f)
            if (change.Changed[f])
                WriteStore(row, int(f), change.Original[f]);
    FChanges.clear();
    FDeletedCount = 0;
    RebuildView(false);
    FCurrent = RecordCount() > 0 ? 0 : -1;
    emit Reset();
    MoveTo(FCurrent, true);
    FBof = true;
    FEof = RecordCount() == 0;
    emit ChangeLogChanged();
}

int TClientDataSet::ApplyUpdates(int maxErrors)
{
    CheckActive();
    CheckBrowseMode();
    if (FChanges.empty())
        return 0;
    TDataSetProvider* provider = Provider();
    if (!provider)
        throw EDatabaseError(DataSetTexts::MissingProvider());
    const int written = provider->ApplyUpdates(*this, maxErrors);
    MergeChangeLog();
    return written;
}

void TClientDataSet::MergeChangeLog()
{
    for (const auto& [row, change] : FChanges) {
        if (change.Deleted) {
            if (FRemoved.size() < FStore.RowCount())
                FRemoved.resize(FStore.RowCount(), false);
            FRemoved[row] = true;
        }
    }
    FChanges.clear();
    FDeletedCount = 0;
    emit ChangeLogChanged();
}

std::map<std::uint32_t, TRowChange>::iterator TClientDataSet::ChangeOf(std::uint32_t row)
{
    auto [entry, added] = FChanges.try_emplace(row);
    if (added) {
        // nothing is read here: an original is kept when its field is first written
        TRowChange& change = entry->second;
        change.Original.resize(FFields.size());
        change.Kept.assign(FFields.size(), false);
        change.Changed.assign(FFields.size(), false);
    }
    return entry;
}

void TClientDataSet::WriteChanged(std::uint32_t row, TRowChange& change, int field, const QVariant& value)
{
    const auto f = size_t(field);
    if (!change.Kept[f]) {
        change.Original[f] = ReadStore(row, field);
        change.Kept[f] = true;
    }
    WriteStore(row, field, value);
    change.Changed[f] = ReadStore(row, field) != change.Original[f];
}

QVariant TClientDataSet::OriginalValue(std::uint32_t row, int field) const
{
    const auto change = FChanges.find(row);
    if (change != FChanges.end() && change->second.Kept[size_t(field)])
        return change->second.Original[size_t(field)];
    return ReadStore(row, field);
}

void TClientDataSet::EraseChange(std::map<std::uint32_t, TRowChange>::iterator change)
{
    if (change->second.Deleted)
        --FDeletedCount;
    FChanges.erase(change);
}

TUpdateStatus TClientDataSet::UpdateStatus() const
{
    CheckActive();
    if (FCurrent < 0)
        return TUpdateStatus::usUnmodified;
    const auto change = FChanges.find(RowAt(FCurrent));
    if (change == FChanges.end())
        return TUpdateStatus::usUnmodified;
    return change->second.Deleted ? TUpdateStatus::usDeleted : TUpdateStatus::usModified;
}

bool TClientDataSet::FieldChangedAt(int recIndex, int field) const
{
    const auto change = FChanges.find(RowAt(recIndex));
    return change != FChanges.end() && change->second.Changed[size_t(field)];
}

bool TClientDataSet::RowHasChange(int recIndex) const
{
    return FChanges.count(RowAt(recIndex)) > 0;
}

void TClientDataSet::RevertRecord()
{
    CheckActive();
    Cancel();
    if (FCurrent < 0)
        return;
    const std::uint32_t row = RowAt(FCurrent);
    const auto change = FChanges.find(row);
    if (change == FChanges.end())
        return;
    emit StoredRowAboutToChange(row);
    for (size_t f = 0; f < change->second.Original.size(); ++f)
        if (change->second.Changed[f])
            WriteStore(row, int(f), change->second.Original[f]);
    EraseChange(change);
    emit StoredRowChanged(row);
    emit ChangeLogChanged();
    emit RecordChanged(FCurrent);
}

// --- conflicts ------------------------------------------------------------------------

void TClientDataSet::CheckRow(std::uint32_t row) const
{
    CheckActive();
    if (row >= FStore.RowCount() || (row < FRemoved.size() && FRemoved[row]))
        throw EDatabaseError(QStringLiteral("L'enregistrement %1 n'existe pas dans l'ensemble de données").arg(row));
}

void TClientDataSet::CheckCurrentValues(const std::vector<QVariant>& current) const
{
    if (current.size() != FFields.size())
        throw EDatabaseError(QStringLiteral("Valeurs lues incomplètes : %1 valeur(s) pour %2 champ(s)").arg(current.size()).arg(FFields.size()));
}

void TClientDataSet::RebaseChange(std::uint32_t row, const std::vector<QVariant>& current)
{
    CheckRow(row);
    CheckCurrentValues(current);
    CheckBrowseMode();
    const auto entry = FChanges.find(row);
    if (entry == FChanges.end())
        throw EDatabaseError(QStringLiteral("L'enregistrement %1 n'a pas de modification en attente").arg(row));
    TRowChange& change = entry->second;
    // read before anything changes: a value the field cannot hold leaves the row as it was
    std::vector<QVariant> read(FFields.size());
    for (size_t f = 0; f < FFields.size(); ++f)
        if (FFields[f]->ProviderFlags.testFlag(TProviderFlag::pfInUpdate))
            read[f] = FFields[f]->Coerce(current[f]);
    emit StoredRowAboutToChange(row);
    for (size_t f = 0; f < FFields.size(); ++f) {
        if (!FFields[f]->ProviderFlags.testFlag(TProviderFlag::pfInUpdate))
            continue;
        if (!change.Changed[f])
            WriteStore(row, int(f), read[f]);
        change.Original[f] = read[f];
        change.Kept[f] = true;
        change.Changed[f] = ReadStore(row, int(f)) != read[f];
    }
    if (!change.Deleted && std::find(change.Changed.begin(), change.Changed.end(), true) == change.Changed.end())
        EraseChange(entry);
    emit StoredRowChanged(row);
    emit ChangeLogChanged();
    if (const int recIndex = RecIndexOf(row); recIndex >= 0)
        emit RecordChanged(recIndex);
}

void TClientDataSet::DiscardChange(std::uint32_t row, const std::vector<QVariant>& current)
{
    CheckRow(row);
    CheckCurrentValues(current);
    CheckBrowseMode();
    std::vector<QVariant> read(FFields.size());
    for (size_t f = 0; f < FFields.size(); ++f)
        if (FFields[f]->ProviderFlags.testFlag(TProviderFlag::pfInUpdate))
            read[f] = FFields[f]->Coerce(current[f]);
    const auto entry = FChanges.find(row);
    const bool hadChange = entry != FChanges.end();
    const bool wasLive = IsLive(row);
    emit StoredRowAboutToChange(row);
    for (size_t f = 0; f < FFields.size(); ++f) {
        if (FFields[f]->ProviderFlags.testFlag(TProviderFlag::pfInUpdate))
            WriteStore(row, int(f), read[f]);
        else if (hadChange && entry->second.Changed[f])
            WriteStore(row, int(f), entry->second.Original[f]);
    }
    if (hadChange)
        EraseChange(entry);
    if (wasLive) {
        if (const int recIndex = RecIndexOf(row); recIndex >= 0)
            emit RecordChanged(recIndex);
    } else {
        InsertRecord(row);
    }
    emit StoredRowChanged(row);
    if (hadChange)
        emit ChangeLogChanged();
}

void TClientDataSet::ForgetRow(std::uint32_t row)
{
    CheckRow(row);
    CheckBrowseMode();
    const bool wasLive = IsLive(row);
    const int recIndex = wasLive ? RecIndexOf(row) : -1;
    const auto entry = FChanges.find(row);
    const bool hadChange = entry != FChanges.end();
    if (wasLive)
        emit StoredRowAboutToChange(row);
    if (hadChange)
        EraseChange(entry);
    if (FRemoved.size() < FStore.RowCount())
        FRemoved.resize(FStore.RowCount(), false);
    FRemoved[row] = true;
    if (recIndex >= 0)
        RemoveRecord(recIndex);
    if (wasLive)
        emit StoredRowChanged(row);
    if (hadChange)
        emit ChangeLogChanged();
}

// --- filter and indexes ---------------------------------------------------------------

bool TClientDataSet::IsLive(std::uint32_t row) const
{
    if (row < FRemoved.size() && FRemoved[row])
        return false;
    const auto change = FChanges.find(row);
    return change == FChanges.end() || !change->second.Deleted;
}

bool TClientDataSet::IsLiveRow(std::uint32_t row) const
{
    return row < FStore.RowCount() && IsLive(row);
}

size_t TClientDataSet::PlaceInView(std::uint32_t row) const
{
    // the records are in the index's order, rows of equal keys in store order
    if (const TIndexDef* index = FIndexName.isEmpty() ? nullptr : FindLiveIndex(FIndexName)) {
        const TKeyComparator key = IndexComparator(*index);
        return size_t(std::lower_bound(FView.begin(), FView.end(), row, [&](std::uint32_t a, std::uint32_t b) {
                          const int c = key.Compare(a, b);
                          return c < 0 || (c == 0 && a < b);
                      }) - FView.begin());
    }
    return size_t(std::lower_bound(FView.begin(), FView.end(), row) - FView.begin());
}

int TClientDataSet::RecIndexOf(std::uint32_t row) const
{
    if (!IsLive(row))
        return -1;
    if (FViewIsIdentity)
        return int(row);
    if (const size_t at = PlaceInView(row); at < FView.size() && FView[at] == row)
        return int(at);
    // its key was edited since the records were ordered, or the filter leaves it out
    const auto found = std::find(FView.begin(), FView.end(), row);
    return found == FView.end() ? -1 : int(found - FView.begin());
}

void TClientDataSet::MakeViewExplicit()
{
    if (!FViewIsIdentity)
        return;
    FView.resize(FStore.RowCount());
    for (std::uint32_t r = 0; r < FStore.RowCount(); ++r)
        FView[r] = r;
    FViewIsIdentity = false;
}

void TClientDataSet::RemoveRecord(int recIndex)
{
    MakeViewExplicit();
    emit AboutToRemoveRecord(recIndex);
    FView.erase(FView.begin() + recIndex);
    emit RecordRemoved(recIndex);
    const int count = RecordCount();
    if (recIndex == FCurrent) {
        MoveTo(recIndex < count ? recIndex : count - 1, true);
        FEof = count == 0 || recIndex >= count;
        FBof = count == 0;
    } else if (recIndex < FCurrent) {
        MoveTo(FCurrent - 1, true);
    }
}

void TClientDataSet::InsertRecord(std::uint32_t row)
{
    if (FFilter) {
        std::vector<std::uint32_t> one{row};
        FFilter->Select(FStore, one);
        if (one.empty())
            return;
    }
    MakeViewExplicit();
    const int recIndex = int(PlaceInView(row));
    emit AboutToInsertRecord(recIndex);
    FView.insert(FView.begin() + recIndex, row);
    emit RecordInserted(recIndex);
    if (FCurrent < 0)
        MoveToFirst(true);
    else if (recIndex <= FCurrent)
        MoveTo(FCurrent + 1, true);
}

const TIndexDef* TClientDataSet::FindLiveIndex(const QString& name) const
{
    for (const TIndexDef& def : FLiveIndexes)
        if (def.Name == name)
            return &def;
    return nullptr;
}

std::vector<std::uint32_t> TClientDataSet::LiveRows() const
{
    std::vector<std::uint32_t> rows;
    rows.reserve(FStore.RowCount());
    if (FRemoved.empty() && FChanges.empty()) {
        rows.resize(FStore.RowCount());
        for (std::uint32_t r = 0; r < FStore.RowCount(); ++r)
            rows[r] = r;
        return rows;
    }
    for (std::uint32_t r = 0; r < FStore.RowCount(); ++r)
        if (IsLive(r))
            rows.push_back(r);
    return rows;
}

TKeyComparator TClientDataSet::IndexComparator(const TIndexDef& index) const
{
    std::vector<TKeyPart> parts;
    const QStringList desc = SplitNames(index.DescFields);
    const QStringList noCase = SplitNames(index.CaseInsFields);
    for (const QString& name : SplitNames(index.Fields)) {
        const TField& f = FieldByName(name);
        parts.push_back({f.Index(), KeyTypeOf(f.DataType()),
                         index.Options.testFlag(TIndexOption::ixDescending) || desc.contains(name, Qt::CaseInsensitive),
                         index.Options.testFlag(TIndexOption::ixCaseInsensitive) || noCase.contains(name, Qt::CaseInsensitive)});
    }
    return TKeyComparator(FStore, std::move(parts));
}

void TClientDataSet::SortByIndex(std::vector<std::uint32_t>& rows) const
{
    if (const TIndexDef* index = FIndexName.isEmpty() ? nullptr : FindLiveIndex(FIndexName))
        IndexComparator(*index).Sort(rows);
}

void TClientDataSet::RebuildView(bool notify)
{
    if (notify)
        emit AboutToReset();
    const bool anyDeleted = !FRemoved.empty() || FDeletedCount > 0;
    if (FIndexName.isEmpty() && !FFilter && !anyDeleted) {
        FViewIsIdentity = true;
        FView.clear();
        FView.shrink_to_fit();
    } else {
        // filtering first leaves fewer rows to sort; the stable sort keeps the same order
        FView = LiveRows();
        if (FFilter)
            FFilter->Select(FStore, FView);
        SortByIndex(FView);
        FViewIsIdentity = false;
    }
    // the current record stays within the records, whoever moves it afterwards
    FCurrent = std::min(FCurrent, RecordCount() - 1);
    if (notify)
        emit Reset();
}

void TClientDataSet::SetFilter(const QString& filter)
{
    if (filter == FFilterText)
        return;
    if (Active() && FFiltered) {
        CheckBrowseMode();
        std::unique_ptr<TFilterExpression> compiled;
        if (!filter.trimmed().isEmpty())
            compiled = TFilterExpression::Compile(filter, *this);
        FFilterText = filter;
        FFilter = std::move(compiled);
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
    RebuildView(true);
    MoveToFirst(true);
}

void TClientDataSet::DisableControls()
{
    if (FControlsDisabled++ == 0) {
        emit AboutToReset();
        blockSignals(true);
    }
}

void TClientDataSet::EnableControls()
{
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
    if (name.isEmpty())
        throw EDatabaseError(QStringLiteral("Un index doit avoir un nom"));
    if (FindLiveIndex(name))
        throw EDatabaseError(QStringLiteral("Un index nommé « %1 » existe déjà").arg(name));
    const QStringList names = SplitNames(fields);
    if (names.isEmpty())
        throw EDatabaseError(QStringLiteral("L'index « %1 » ne porte sur aucun champ").arg(name));
    for (const QString& fieldName : names)
        if (!FieldByName(fieldName).CanIndex())
            throw EDatabaseError(QStringLiteral("Impossible de trier sur le champ « %1 »").arg(fieldName));
    FLiveIndexes.append(TIndexDef{name, fields, options, descFields, caseInsFields, groupingLevel});
}

void TClientDataSet::SetIndexName(const QString& name)
{
    if (!Active()) {
        FIndexName = name;
        return;
    }
    CheckBrowseMode();
    if (!name.isEmpty()) {
        const TIndexDef* live = FindLiveIndex(name);
        if (const TIndexDef* def = IndexDefs.Find(name)) {
            // the definition may have been given other options since the index was built
            if (!live || live->Fields != def->Fields || live->Options != def->Options || live->DescFields != def->DescFields
                || live->CaseInsFields != def->CaseInsFields) {
                for (const QString& fieldName : SplitNames(def->Fields))
                    if (!FieldByName(fieldName).CanIndex())
                        throw EDatabaseError(QStringLiteral("Impossible de trier sur le champ « %1 »").arg(fieldName));
                FLiveIndexes.removeIf([&](const TIndexDef& d) { return d.Name == name; });
                FLiveIndexes.append(*def);
            }
        } else if (!live) {
            throw EDatabaseError(QStringLiteral("Index « %1 » introuvable").arg(name));
        }
    }
    // the current record stays current in the new order
    const std::int64_t currentRow = FCurrent >= 0 ? std::int64_t(RowAt(FCurrent)) : -1;
    FIndexName = name;
    RebuildView(true);
    int recIndex = RecordCount() > 0 ? 0 : -1;
    if (currentRow >= 0)
        for (int r = 0; r < RecordCount(); ++r)
            if (RowAt(r) == std::uint32_t(currentRow)) {
                recIndex = r;
                break;
            }
    MoveTo(recIndex, true);
    FBof = recIndex <= 0;
    FEof = RecordCount() == 0;
}
