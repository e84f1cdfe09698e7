/*
 * Mirrors the wallet window's pending corrections into the recovery store and takes them back at
 * the next start. Dataset signals drive it: StoredRowChanged gathers changed rows into FDirty, and
 * ChangeLogChanged compares them, or every pending wallet after a reset or a count mismatch, with
 * FRecorded, the session's copy of what the store holds. Write then sends only the difference, or
 * the whole pending set once protection is lost. On the window's first Show, OfferOnce presents
 * what earlier sessions left; Resume reloads those wallets from the database off the GUI thread,
 * replays the corrections while FResuming holds recording off, then records them in one whole
 * comparison.
 */
#include "editor/RecoveryLink.h"

#include "data/Journal.h"
#include "editor/FoemMAJData.h"
#include "editor/RecoveryOffer.h"
#include "editor/RecoveryStatements.h"
#include "editor/WalletCorrections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/dataset/FieldValues.h"
#include "platform/dataset/RowLoader.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/text/Win1252.h"
#include "platform/widgets/BackgroundTask.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ErrorGuard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>

namespace {

using WalletCorrections::AmountFields;

// An invalid or null value gives no amount rather than zero, so a missing amount stays distinct
// from 0 in every comparison below.
std::optional<TBcd> Amount(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.value<TBcd>();
}

std::optional<qint32> Integer(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toInt();
}

// Equal amounts, whatever their scale: the database may give back "1.5" for a recorded "1.50".
bool SameAmounts(const std::array<std::optional<TBcd>, 3>& a, const std::array<std::optional<TBcd>, 3>& b)
{
    // Slots match when both are empty, or when both hold equal values; one empty against one
    // filled is a difference.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].has_value() != b[i].has_value() || (a[i] && !(*a[i] == *b[i])))
            return false;
    return true;
}

QVariant Variant(const std::optional<TBcd>& amount)
{
    return amount ? QVariant::fromValue(*amount) : QVariant();
}

QVariant Variant(const std::optional<qint32>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// The row's field values of a loader, by field index.
QVariant Read(TRowLoader& loader, std::uint32_t row, int field)
{
    const TFieldDef& def = loader.Fields()[size_t(field)];
    return ReadFieldValue(loader.Store(), row, field, def.Type, def.Size);
}

// `value` as the dataset's field `field` would hold it.
void Put(TRowLoader& loader, const TClientDataSet& data, std::uint32_t row, int field, const QVariant& value)
{
    const TFieldDef& def = loader.Fields()[size_t(field)];
    // The same index names the loader's definition and the dataset's field, so both must list the
    // fields in one order; the value is coerced by the dataset's field before it is stored.
    WriteFieldValue(loader.Store(), row, field, def.Type, data.Fields(field).Coerce(value));
}

} // namespace

TRecoveryLink::TRecoveryLink(TFMAJData* window) : QObject(window), FWindow(window)
{
    // Opened before the signals are connected, so every handler below finds FStore set, or null
    // for the window's whole life when opening failed.
    Open();
    TClientDataSet* data = window->CDS;
    // Only a row repeated back to back is dropped here, since typing in one cell signals the same
    // row again and again; other repeats are removed in ChangeLogChanged.
    connect(data, &TClientDataSet::StoredRowChanged, this, [this](std::uint32_t row) {
        // nothing to gather while nothing is recorded, or when the next record compares all
        if (FStore && FFollowing && !FResuming && !FWhole && (FDirty.empty() || FDirty.back() != row))
            FDirty.push_back(row);
    });
    // Field positions and decoded names belong to the previous load, so they are dropped; FWhole
    // makes the next ChangeLogChanged compare every pending wallet.
    connect(data, &TClientDataSet::Reset, this, [this] {
        FWhole = true;
        FFields.reset();
        FNames.clear();
        // a new selection; wallets taken back keep the statement they were first loaded by
        if (!FResuming)
            FStatement = FWindow->SQLQuery1->SQL;
    });
    connect(data, &TClientDataSet::ChangeLogChanged, this, Guarded(this, &TRecoveryLink::ChangeLogChanged));
    // The store's log goes into its database in the operator's pauses, not at the cell typed:
    // a few records at a human's pace, a paste's thousands once it is done.
    FFoldTimer = new QTimer(this);
    // Single shot: Write starts it only when it is idle, so the fold runs two seconds after the
    // first unfolded record, not after the last one.
    FFoldTimer->setSingleShot(true);
    FFoldTimer->setInterval(FoldDelayMs);
    connect(FFoldTimer, &QTimer::timeout, this, Guarded([this] {
        if (FStore)
            FStore->Fold();
    }));
    // the offer comes once the window is up, before anything else the operator does
    window->installEventFilter(this);
}

TRecoveryLink::~TRecoveryLink() = default;

// Opening failures are not raised: FStore stays null, the window works on without recording, and
// the message waits in FOpening for OfferOnce; a store that does open may still have a notice to
// show.
void TRecoveryLink::Open()
{
    const TSQLConnection* connection = FWindow->SQLQuery1->SQLConnection;
    TRecoveryOwner owner{connection->ParamValue(QStringLiteral("Database")), connection->ParamValue(QStringLiteral("User_Name")),
                         TJournal::WorkstationUser()};
    try {
        FStore = std::make_unique<TRecoveryStore>(std::move(owner));
        FOpening = FStore->Notice();
    } catch (const Exception& error) {
        FOpening = error.Message();
    }
}

// The offer is queued rather than shown from inside the Show event; Show events that arrive before
// it runs each queue one more call, and OfferOnce's own FOffered check lets only the first act.
bool TRecoveryLink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FWindow && event->type() == QEvent::Show && !FOffered)
        QTimer::singleShot(0, this, Guarded([this] { OfferOnce(); }));
    return QObject::eventFilter(watched, event);
}

// --- recording ----------------------------------------------------------------------------

const TRecoveryLink::TFields& TRecoveryLink::Fields() const
{
    // Looked up by name once, then cached in the mutable FFields until a Reset clears it.
    if (!FFields) {
        const TClientDataSet& data = *FWindow->CDS;
        const auto index = [&](const char* name) { return data.FieldByName(QLatin1String(name)).Index(); };
        TFields f;
        f.Id = index("ID");
        for (size_t a = 0; a < AmountFields.size(); ++a)
            f.Amounts[a] = index(AmountFields[a]);
        f.Nom = index("NOM");
        f.Prenom = index("PRENOM");
        f.Badge = index("BADGE");
        f.Service = index("servicedes");
        f.SousService = index("SService");
        f.Annee = index("annee");
        f.Trimestre = index("Trimestre");
        FFields = f;
    }
    return *FFields;
}

const QString& TRecoveryLink::NameOfCode(int field, std::uint32_t code) const
{
    // a code stands for one text for the store's life (its dictionary only grows); a new load
    // clears these (Reset)
    std::vector<QString>& names = FNames[field];
    // Example: code 7 on a field seen for the first time grows its vector to 8 null slots and
    // decodes only slot 7. The returned reference points into that vector, so a later growth moves
    // it; WalletOf's text copies it at once.
    if (code >= names.size())
        names.resize(size_t(code) + 1);
    QString& name = names[code];
    if (name.isNull())
        name = Win1252::Decode(FWindow->CDS->Store().TextOfCode(field, code));
    return name;
}

TRecoveredWallet TRecoveryLink::WalletOf(std::uint32_t row, const TRowChange& change) const
{
    // A paste records thousands of wallets in one action: their values are read from the
    // dataset's store as they are kept there, a QVariant only where it keeps no other form.
    const TClientDataSet& data = *FWindow->CDS;
    const TRecordStore& store = data.Store();
    const TFields& f = Fields();
    const auto type = [&](int field) { return data.Fields(field).DataType(); };
    const auto amount = [&](int field) -> std::optional<TBcd> {
        if (store.IsNull(row, field))
            return std::nullopt;
        // FMTBcd amounts are built straight from the stored integer and the field's Size, without
        // a QVariant; other types go through StoredValue.
        if (type(field) == TFieldType::FMTBcd)
            return TBcd(store.Int64(row, field), data.Fields(field).Size());
        return Amount(data.StoredValue(row, field));
    };
    const auto text = [&](int field) -> QString {
        if (store.IsNull(row, field))
            return QString();
        switch (type(field)) {
        case TFieldType::String:
        case TFieldType::Memo:
            // Coded columns are decoded through NameOfCode's cache, once per code rather than once
            // per row.
            if (store.IsCoded(field))
                return NameOfCode(field, store.TextCode(row, field));
            return Win1252::Decode(store.Text(row, field));
        case TFieldType::Integer: return QString::number(store.Int32(row, field));
        default: return data.StoredValue(row, field).toString();
        }
    };
    const auto integer = [&](int field) -> std::optional<qint32> {
        if (store.IsNull(row, field))
            return std::nullopt;
        if (type(field) == TFieldType::Integer)
            return store.Int32(row, field);
        return Integer(data.StoredValue(row, field));
    };
    TRecoveredWallet w;
    w.Id = integer(f.Id).value_or(0);
    w.Deleted = change.Deleted;
    for (size_t a = 0; a < f.Amounts.size(); ++a) {
        const int field = f.Amounts[a];
        // Kept marks a field whose original value the change log holds, and the amount as loaded
        // is taken from there; otherwise the current stored value stands for the loaded one.
        const bool kept = size_t(field) < change.Kept.size() && change.Kept[size_t(field)];
        w.Loaded[a] = kept ? Amount(change.Original[size_t(field)]) : amount(field);
        if (!change.Deleted)
            w.Corrected[a] = amount(field);
    }
    w.Nom = text(f.Nom);
    w.Prenom = text(f.Prenom);
    w.Badge = text(f.Badge);
    w.Service = text(f.Service);
    w.SousService = text(f.SousService);
    w.Annee = integer(f.Annee);
    w.Trimestre = integer(f.Trimestre);
    return w;
}

TRecoveryLink::TRecorded TRecoveryLink::StateOf(const TRecoveredWallet& w)
{
    // Corrected is emptied for a deletion, matching IsRecorded, which compares only the deletion
    // flag and the loaded amounts of a deleted wallet.
    return {w.Deleted, w.Loaded, w.Deleted ? decltype(w.Corrected)() : w.Corrected};
}

bool TRecoveryLink::IsRecorded(const TRecoveredWallet& w) const
{
    return IsRecorded(w, FRecorded.find(w.Id));
}

bool TRecoveryLink::IsRecorded(const TRecoveredWallet& w, TRecordedMap::const_iterator it) const
{
    // A wallet matches its entry only when the deletion flag and every loaded amount agree, and,
    // unless it is deleted, every corrected amount too.
    if (it == FRecorded.end())
        return false;
    const TRecorded& r = it->second;
    if (r.Deleted != w.Deleted)
        return false;
    for (size_t i = 0; i < r.Loaded.size(); ++i)
        if (!SameAmount(r.Loaded[i], w.Loaded[i]) || (!w.Deleted && !SameAmount(r.Corrected[i], w.Corrected[i])))
            return false;
    return true;
}

// A full pass: each change-log row is built into a wallet, those differing from FRecorded become
// upserts, and recorded keys no longer pending become removals, found by binary search in the
// sorted pending keys.
void TRecoveryLink::Compare(std::vector<TRecoveredWallet>& upserted, std::vector<qint32>& removed)
{
    const TClientDataSet& data = *FWindow->CDS;
    std::vector<qint32> pending;
    if (data.Active()) {
        pending.reserve(data.ChangeLog().size());
        upserted.reserve(data.ChangeLog().size());
        for (const auto& [row, change] : data.ChangeLog()) {
            TRecoveredWallet w = WalletOf(row, change);
            pending.push_back(w.Id);
            if (!IsRecorded(w))
                upserted.push_back(std::move(w));
        }
    }
    if (FRecorded.empty())
        return;
    std::sort(pending.begin(), pending.end());
    for (const auto& [id, w] : FRecorded)
        if (!std::binary_search(pending.begin(), pending.end(), id))
            removed.push_back(id);
}

void TRecoveryLink::ChangeLogChanged()
{
    if (!FStore || !FFollowing || FResuming)
        return;
    const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    const TClientDataSet& data = *FWindow->CDS;
    std::vector<TRecoveredWallet> upserted;
    std::vector<qint32> removed;
    // The short path compares only the FDirty rows, unless a Reset or SetFollowing has set FWhole.
    if (!FWhole && data.Active()) {
        // one action touches a few rows: only theirs are compared
        size_t added = 0;
        // each row once: an action's rows come in order, typing brings the same row twice
        if (std::adjacent_find(FDirty.begin(), FDirty.end(), std::greater_equal<>()) != FDirty.end()) {
            // adjacent_find with greater_equal finds any pair that is not strictly rising: [3, 5,
            // 5] is sorted and shrunk to [3, 5], while [2, 4, 9] is left as it is, with no sort.
            std::sort(FDirty.begin(), FDirty.end());
            FDirty.erase(std::unique(FDirty.begin(), FDirty.end()), FDirty.end());
        }
        upserted.reserve(FDirty.size());
        for (const std::uint32_t row : FDirty) {
            if (row >= data.Store().RowCount())
                continue;
            const auto change = data.ChangeLog().find(row);
            if (change != data.ChangeLog().end()) {
                TRecoveredWallet w = WalletOf(row, change->second);
                const auto recorded = FRecorded.find(w.Id);
                if (!IsRecorded(w, recorded)) {
                    added += recorded == FRecorded.end();
                    upserted.push_back(std::move(w));
                }
            } else {
                // The row has left the change log, for example by an undo: its wallet, if
                // recorded, is removed from the store.
                const qint32 id = data.StoredValue(row, Fields().Id).toInt();
                if (FRecorded.count(id))
                    removed.push_back(id);
            }
        }
        // a change that names no row (the log merged after a Valider) is compared whole
        const size_t after = FRecorded.size() + added - removed.size();
        // The store would then hold FRecorded.size() + added - removed.size() wallets; with 10
        // recorded, 2 new and 1 removed that is 11, and any count of pending changes other than 11
        // means a row went unseen, so everything is compared again.
        if (after != size_t(data.ChangeCount())) {
            upserted.clear();
            removed.clear();
            Compare(upserted, removed);
        }
    } else {
        Compare(upserted, removed);
    }
    FDirty.clear();
    FWhole = false;
    // An unprotected store is written even when nothing differs, so that Write's Rewrite tries the
    // whole pending set again.
    if (!upserted.empty() || !removed.empty() || !FStore->Protected())
        Write(std::move(upserted), removed);
    FRecordingNs += timer.nsecsElapsed();
}

void TRecoveryLink::Write(std::vector<TRecoveredWallet> upserted, const std::vector<qint32>& removed)
{
    const TClientDataSet& data = *FWindow->CDS;
    FStore->SetSelection(FStatement);
    bool written;
    if (FStore->Protected()) {
        // FRecorded follows only a successful write; after a failure it keeps the old state, so
        // the next comparison finds the same differences and tries them again.
        written = FStore->Record(upserted, removed);
        // started once, not put back at every cell: typing without a pause still folds
        if (written && FStore->LogBytes() > 0 && !FFoldTimer->isActive())
            FFoldTimer->start();
        if (written) {
            for (const qint32 id : removed)
                FRecorded.erase(id);
            // sized once for a large action; a typed cell's key grows the table as any insert
            // does (asked for one more each time, it would be rehashed every few cells)
            if (const size_t needed = FRecorded.size() + upserted.size();
                upserted.size() > 1 && needed > FRecorded.bucket_count() * FRecorded.max_load_factor())
                FRecorded.reserve(needed);
            // Example for the reserve above: 500 wallets recorded in 512 buckets at load factor 1,
            // and a paste of 1000, need 1500, so the table is grown once before these inserts.
            for (const TRecoveredWallet& w : upserted)
                FRecorded.insert_or_assign(w.Id, StateOf(w));
        }
    } else {
        // protection lost: the whole pending set is tried again, so that the store never holds
        // a mix of two moments
        std::vector<TRecoveredWallet> pending;
        // Every pending wallet is rebuilt from the change log, not only the difference.
        if (data.Active())
            for (const auto& [row, change] : data.ChangeLog())
                pending.push_back(WalletOf(row, change));
        written = FStore->Rewrite(pending);
        if (written) {
            // FRecorded is replaced by exactly what Rewrite wrote.
            FRecorded.clear();
            for (const TRecoveredWallet& w : pending)
                FRecorded.emplace(w.Id, StateOf(w));
        }
    }
    if (!written)
        TellFailure();
}

void TRecoveryLink::TellFailure()
{
    // Nothing is shown for an empty warning; otherwise the text is copied into the queued call,
    // which runs after the failing edit.
    const QString warning = FStore->TakeWarning();
    if (warning.isEmpty())
        return;
    // not from inside the edit that failed to be recorded: once it has ended
    QTimer::singleShot(0, this, Guarded([this, warning] { Dialogs::Error(FWindow, warning); }));
}

void TRecoveryLink::Discard()
{
    if (!FStore || !FFollowing)
        return;
    if (FStore->Clear())
        FRecorded.clear();
    else
        TellFailure();
}

void TRecoveryLink::Keep()
{
    // Only the following stops: FStore stays open, while ChangeLogChanged and Discard return
    // early, leaving the store as it was last recorded.
    FFollowing = false;
}

// --- the offer ----------------------------------------------------------------------------

bool TRecoveryLink::OfferOnce()
{
    if (FOffered)
        return false;
    // Set before any dialog, so a call made while one of these dialogs is open does nothing.
    FOffered = true;
    if (!FOpening.isEmpty())
        Dialogs::Information(FWindow, FOpening);
    if (!FStore)
        return false;
    const TRecoverySummary summary = FStore->RecoveredSummary();
    if (summary.IsEmpty())
        return false;
    switch (TRecoveryOffer::Ask(FWindow, summary, TRecoveryStore::Folder())) {
    // Later changes nothing in the store, so the same corrections come back at the next start;
    // Abandon moves them to an archive whose path is reported.
    case TRecoveryOffer::TChoice::Later:
        FWindow->SetEvent(QStringLiteral("corrections non validées retrouvées gardées pour plus tard"));
        return false;
    case TRecoveryOffer::TChoice::Abandon: {
        const QString archive = FStore->ArchiveRecovered();
        FWindow->SetEvent(QStringLiteral("corrections retrouvées abandonnées, mises de côté dans %1").arg(QDir::toNativeSeparators(archive)));
        return false;
    }
    case TRecoveryOffer::TChoice::Resume:
        break;
    }
    Resume();
    return true;
}

// --- Reprendre ----------------------------------------------------------------------------

void TRecoveryLink::Resume()
{
    const TRecoveredSet recovered = FStore->Recovered();
    std::vector<qint32> keys;
    keys.reserve(recovered.Wallets.size());
    for (const TRecoveredWallet& w : recovered.Wallets)
        keys.push_back(w.Id);
    const QStringList statements = RecoveryStatements::ForWindow(keys);
    TClientDataSet& data = *FWindow->CDS;

    // the wallets as the database holds them now, by their keys, off the GUI thread
    std::vector<std::unique_ptr<TRowLoader>> loaders;
    const std::vector<TFieldDef> fields = data.PersistentFieldDefs();
    TDataSetProvider* provider = FWindow->DataSetProvider1;
    const std::atomic<bool>* stop = &FWindow->FTask->CancelRequested();
    try {
        FWindow->RunInBackground(TWorkWatch::TKind::Selecting, [&] {
            for (const QString& statement : statements) {
                auto loader = std::make_unique<TRowLoader>(fields);
                provider->Fill(*loader, statement, stop);
                loaders.push_back(std::move(loader));
            }
        });
    } catch (const EFirebirdError& error) {
        // A cancel, or a connection lost after a cancel was asked for, ends the resume with the
        // store untouched; any other failure is raised.
        if (!error.IsCancelled() && !(FWindow->FTask->Cancelled() && error.IsConnectionLost()))
            throw;
        FWindow->SetEvent(QStringLiteral("reprise arrêtée : les corrections retrouvées restent gardées pour le prochain démarrage"));
        return;
    }
    // one store of rows, in the statements' order
    TRowLoader& rows = *loaders.front();
    // The rows of every later loader are appended to the first loader's store, field by field
    // through Read and Put.
    for (size_t l = 1; l < loaders.size(); ++l)
        for (std::uint32_t r = 0; r < loaders[l]->Store().RowCount(); ++r) {
            const std::uint32_t row = rows.Store().AppendRow();
            for (int f = 0; f < int(fields.size()); ++f)
                Put(rows, data, row, f, Read(*loaders[l], r, f));
        }

    const auto index = [&](const char* name) { return data.FieldByName(QLatin1String(name)).Index(); };
    const int idField = index("ID");
    std::array<int, 3> amountField{};
    for (size_t a = 0; a < amountField.size(); ++a)
        amountField[a] = index(AmountFields[a]);
    // Key to combined row; for a repeated key, emplace keeps the first row.
    std::unordered_map<qint32, std::uint32_t> rowOf;
    for (std::uint32_t r = 0; r < rows.Store().RowCount(); ++r)
        rowOf.emplace(Read(rows, r, idField).toInt(), r);

    // each wallet as it stood before the crash: loaded as recorded, then corrected; those the
    // database changed or lost meanwhile go to the conflicts' settlement as a refused Valider's do
    std::vector<std::pair<std::uint32_t, const TRecoveredWallet*>> apply;
    std::vector<std::uint32_t> conflictRows;
    QStringList alreadyWritten;
    for (const TRecoveredWallet& w : recovered.Wallets) {
        const auto found = rowOf.find(w.Id);
        std::uint32_t row;
        // Found: a non-deleted wallet whose amounts already equal its corrections is listed and
        // skipped; otherwise, amounts that differ from those recorded as loaded mark a conflict,
        // and the correction or deletion is applied either way.
        if (found != rowOf.end()) {
            row = found->second;
            std::array<std::optional<TBcd>, 3> now;
            for (size_t a = 0; a < now.size(); ++a)
                now[a] = Amount(Read(rows, row, amountField[a]));
            if (!w.Deleted && SameAmounts(now, w.Corrected)) {
                alreadyWritten.append(WalletCorrections::DescribeWallet(data, [&] {
                    QVariantList values;
                    for (int f = 0; f < int(fields.size()); ++f)
                        values.append(Read(rows, row, f));
                    return values;
                }()));
                continue;
            }
            if (!SameAmounts(now, w.Loaded)) {
                // The row is put back to the recorded loaded amounts, so the replay edits those:
                // loaded 10, database now 12, corrected 15 shows 10 then 15, and the final read
                // back fetches 12 for the settlement.
                for (size_t a = 0; a < now.size(); ++a)
                    Put(rows, data, row, amountField[a], Variant(w.Loaded[a]));
                conflictRows.push_back(row);
            }
        } else {
            // Missing and deleted: listed as already written, and skipped.
            if (w.Deleted) {
                alreadyWritten.append(QStringLiteral("%1 %2 (n° %3, supprimé)").arg(w.Nom, w.Prenom).arg(w.Id));
                continue;
            }
            // gone from the database: shown from what was recorded, for the operator to settle
            row = rows.Store().AppendRow();
            Put(rows, data, row, idField, w.Id);
            Put(rows, data, row, index("NOM"), w.Nom);
            Put(rows, data, row, index("PRENOM"), w.Prenom.isNull() ? QVariant() : QVariant(w.Prenom));
            bool badgeIsNumber = false;
            const int badge = w.Badge.toInt(&badgeIsNumber);
            Put(rows, data, row, index("BADGE"), badgeIsNumber ? QVariant(badge) : QVariant());
            for (size_t a = 0; a < amountField.size(); ++a)
                Put(rows, data, row, amountField[a], Variant(w.Loaded[a]));
            Put(rows, data, row, index("servicedes"), w.Service.isNull() ? QVariant() : QVariant(w.Service));
            Put(rows, data, row, index("SService"), w.SousService.isNull() ? QVariant() : QVariant(w.SousService));
            Put(rows, data, row, index("annee"), Variant(w.Annee));
            Put(rows, data, row, index("Trimestre"), Variant(w.Trimestre));
            conflictRows.push_back(row);
        }
        apply.emplace_back(row, &w);
    }

    // the corrections applied as typed, recorded once all are there
    FResuming = true;
    const auto resumed = qScopeGuard([this] { FResuming = false; });
    FWindow->SQLQuery1->SQL = statements.front();
    data.AdoptRows(rows);
    std::unordered_map<std::uint32_t, int> recordOf;
    // Maps each stored row to its record position after AdoptRows, for SetRecNo and the ordering
    // below.
    for (int r = 0; r < data.RecordCount(); ++r)
        recordOf.emplace(data.RowAt(r), r);
    // from the last record up, so that a deletion moves none still to come
    std::sort(apply.begin(), apply.end(), [&](const auto& a, const auto& b) { return recordOf.at(a.first) > recordOf.at(b.first); });
    data.DisableControls();
    {
        const auto enable = qScopeGuard([&data] { data.EnableControls(); });
        // Example of the order: deleting record 5 moves records 6 and up down by one, but none of
        // records 0 to 4, which are still to come.
        for (const auto& [row, w] : apply) {
            // SetRecNo counts from 1, record positions from 0.
            data.SetRecNo(recordOf.at(row) + 1);
            if (w->Deleted) {
                data.Delete();
                continue;
            }
            data.Edit();
            for (size_t a = 0; a < amountField.size(); ++a)
                data.Fields(amountField[a]).SetValue(Variant(w->Corrected[a]));
            data.Post();
        }
        data.First();
    }
    // The pending wallets keep the statement recorded with them, not the one built for the resume.
    FStatement = recovered.Summary.Statement;
    FResuming = false;
    // FWhole makes this call compare every pending wallet and record the whole resume in one
    // write.
    FWhole = true;
    ChangeLogChanged();
    // the recovered rows leave the store only once this session holds the corrections again
    QString reason;
    // An unprotected store skips ForgetRecovered, so its recovered version stays.
    if (FStore->Protected() && !FStore->ForgetRecovered(&reason))
        Dialogs::Error(FWindow, QStringLiteral("Les corrections reprises sont en attente, mais le fichier de sauvegarde garde aussi "
                                               "leur version retrouvée : elle sera proposée de nouveau au prochain démarrage."),
                       reason);

    const int pending = data.ChangeCount();
    FWindow->SetEvent(QStringLiteral("corrections reprises : %1").arg(WalletCorrections::Counts(data.ModifiedCount(), data.DeletedCount())));
    if (!alreadyWritten.isEmpty()) {
        // At most 10 names are listed: with 13, ten lines are shown and the rest read as 3 others.
        const int shown = 10;
        QString list = alreadyWritten.mid(0, shown).join(QStringLiteral("\n"));
        if (alreadyWritten.size() > shown)
            list += QStringLiteral("\n… et %1 autre(s)").arg(alreadyWritten.size() - shown);
        Dialogs::Information(FWindow, QStringLiteral("%1 porte-monnaie retrouvé(s) sont déjà enregistrés dans la base avec les valeurs "
                                                     "corrigées : ils ne sont pas repris.\n%2\n\n%3 porte-monnaie repris en attente de "
                                                     "validation.")
                                          .arg(WalletCorrections::Number(alreadyWritten.size()), list,
                                               WalletCorrections::Number(pending)));
    }
    // Conflict rows have the database's current values read back, then go to the window's
    // settlement.
    if (!conflictRows.empty())
        FWindow->SettleConflicts(FWindow->ReadCurrent(FWindow->DataSetProvider1->MakeUpdateBatch(*FWindow->CDS), conflictRows), 0);
}
