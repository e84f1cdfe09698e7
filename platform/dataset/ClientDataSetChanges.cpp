/*
 * Keeps the change log and the record store in step: pending writes are undone from the originals
 * the log kept, the log is handed to the provider and then emptied, and single rows are settled
 * after the database refused a change. Every write a change must remember goes through
 * WriteChanged, which gives the log the value before and the value the store then holds. The
 * conflict handlers check the row and convert the database's values before posting any edit or
 * writing anything, so a refused call changes no stored value.
 */
#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/DataSetProvider.h"
#include "platform/sql/DatabaseError.h"

// The change-log side of the dataset: what is pending, undone, written, and settled after a
// conflict. The rows themselves, the cursor and the records are in ClientDataSet.cpp.

// --- change log -----------------------------------------------------------------------

void TClientDataSet::CancelUpdates()
{
    // A closed dataset has nothing pending, so this returns quietly instead of raising.
    if (!Active())
        return;
    // An edit in progress is not in the log; it is dropped here so the edit buffer does not
    // outlive the values restored below.
    Cancel();
    if (FChangeLog.Empty())
        return;
    emit AboutToReset();
    // Only fields marked Changed get their kept original back; the others already hold it.
    for (const auto& [row, change] : FChangeLog)
        for (size_t f = 0; f < change.Original.size(); ++f)
            if (change.Changed[f])
                WriteStore(row, int(f), change.Original[f]);
    FChangeLog.Clear();
    // Not notified here, because AboutToReset and Reset bracket the whole change; rows the log
    // held as deleted are records again.
    RebuildView(false);
    FCurrent = RecordCount() > 0 ? 0 : -1;
    emit Reset();
    MoveTo(FCurrent, true);
    // Positioned as First leaves it: Bof set, Eof only when there is no record.
    FBof = true;
    FEof = RecordCount() == 0;
    emit ChangeLogChanged();
}

int TClientDataSet::ApplyUpdates(int maxErrors)
{
    CheckActive();
    // Refused before any pending edit is posted.
    if (maxErrors != 0)
        throw EDatabaseError(QStringLiteral("Aucune erreur n'est tolérée à l'enregistrement : le nombre d'erreurs admises doit être 0"));
    // The pending edit must be posted to be part of the batch.
    CheckBrowseMode();
    if (FChangeLog.Empty())
        return 0;
    TDataSetProvider* provider = Provider();
    if (!provider)
        throw EDatabaseError(DataSetTexts::MissingProvider());
    // If ApplyBatch raises, MergeChangeLog is not reached and the log stays whole.
    const int written = TDataSetProvider::ApplyBatch(provider->Connection(), provider->MakeUpdateBatch(*this));
    MergeChangeLog();
    return written;
}

void TClientDataSet::MergeChangeLog()
{
    // Modified rows already hold their new values in the store; only deletions need marking as
    // written.
    for (const auto& [row, change] : FChangeLog) {
        if (change.Deleted)
            MarkRemoved(row);
    }
    FChangeLog.Clear();
    emit ChangeLogChanged();
}

void TClientDataSet::WriteChanged(std::uint32_t row, int field, const QVariant& value)
{
    // The value before is read first, and the one logged after is read back from the store, so the
    // log compares what the store holds.
    const QVariant before = ReadStore(row, field);
    WriteStore(row, field, value);
    FChangeLog.RecordWrite(row, field, before, ReadStore(row, field));
}

QVariant TClientDataSet::OriginalValue(std::uint32_t row, int field) const
{
    // A field whose original the log did not keep has never changed, so its stored value is the
    // loaded one.
    if (const QVariant* kept = FChangeLog.KeptOriginal(row, field))
        return *kept;
    return ReadStore(row, field);
}

TUpdateStatus TClientDataSet::UpdateStatus() const
{
    CheckActive();
    if (FCurrent < 0 || !FChangeLog.Contains(RowAt(FCurrent)))
        return TUpdateStatus::usUnmodified;
    return FChangeLog.IsDeleted(RowAt(FCurrent)) ? TUpdateStatus::usDeleted : TUpdateStatus::usModified;
}

bool TClientDataSet::FieldChangedAt(int recIndex, int field) const
{
    return FChangeLog.FieldChanged(RowAt(recIndex), field);
}

bool TClientDataSet::RowHasChange(int recIndex) const
{
    return FChangeLog.Contains(RowAt(recIndex));
}

void TClientDataSet::RevertRecord()
{
    CheckActive();
    // Any edit is cancelled even when there is no current record.
    Cancel();
    if (FCurrent < 0)
        return;
    const std::uint32_t row = RowAt(FCurrent);
    const std::optional<TRowChange> change = FChangeLog.Entry(row);
    if (!change)
        return;
    emit StoredRowAboutToChange(row);
    // Only fields marked Changed get their original back.
    for (size_t f = 0; f < change->Original.size(); ++f)
        if (change->Changed[f])
            WriteStore(row, int(f), change->Original[f]);
    FChangeLog.Erase(row);
    emit StoredRowChanged(row);
    emit ChangeLogChanged();
    emit RecordChanged(FCurrent);
}

// --- conflicts ------------------------------------------------------------------------

void TClientDataSet::CheckRow(std::uint32_t row) const
{
    CheckActive();
    // Rows past the store and deletions already written are refused; a pending deletion passes.
    // FRemoved may be shorter than the store, hence the bound check.
    if (row >= FStore.RowCount() || (row < FRemoved.size() && FRemoved[row]))
        throw EDatabaseError(QStringLiteral("L'enregistrement %1 n'existe pas dans l'ensemble de données").arg(row));
}

std::vector<QVariant> TClientDataSet::ReadBack(const std::vector<QVariant>& current) const
{
    // One entry per field is required, even for fields that are not read.
    if (current.size() != size_t(FFields.Count()))
        throw EDatabaseError(QStringLiteral("Valeurs lues incomplètes : %1 valeur(s) pour %2 champ(s)").arg(current.size()).arg(size_t(FFields.Count())));
    // converted before anything changes: a value the field cannot hold leaves the row as it was
    std::vector<QVariant> read(size_t(FFields.Count()));
    for (size_t f = 0; f < size_t(FFields.Count()); ++f)
        if (FFields[int(f)].ProviderFlags.testFlag(TProviderFlag::pfInUpdate))
            read[f] = FFields[int(f)].Coerce(current[f]);
    return read;
}

void TClientDataSet::RebaseChange(std::uint32_t row, const std::vector<QVariant>& current)
{
    CheckRow(row);
    const std::vector<QVariant> read = ReadBack(current);
    // Posted only after conversion succeeded, so a refused value leaves the edit in progress as it
    // was.
    CheckBrowseMode();
    const std::optional<TRowChange> change = FChangeLog.Entry(row);
    if (!change)
        throw EDatabaseError(QStringLiteral("L'enregistrement %1 n'a pas de modification en attente").arg(row));
    emit StoredRowAboutToChange(row);
    for (size_t f = 0; f < size_t(FFields.Count()); ++f) {
        if (!FFields[int(f)].ProviderFlags.testFlag(TProviderFlag::pfInUpdate))
            continue;
        // Fields the operator left alone take the database's value; changed ones keep the
        // operator's.
        if (!change->Changed[f])
            WriteStore(row, int(f), read[f]);
        FChangeLog.Rebase(row, int(f), read[f], ReadStore(row, int(f)));
    }
    // Drops the entry when the rebase left nothing to write.
    FChangeLog.EraseIfSettled(row);
    emit StoredRowChanged(row);
    emit ChangeLogChanged();
    // A pending deletion or a filtered-out row has no record to redraw.
    if (const int recIndex = RecIndexOf(row); recIndex >= 0)
        emit RecordChanged(recIndex);
}

void TClientDataSet::DiscardChange(std::uint32_t row, const std::vector<QVariant>& current)
{
    CheckRow(row);
    const std::vector<QVariant> read = ReadBack(current);
    CheckBrowseMode();
    const std::optional<TRowChange> change = FChangeLog.Entry(row);
    // Taken before the entry is erased: a pending deletion is not live, and erasing it brings the
    // row back.
    const bool wasLive = IsLive(row);
    emit StoredRowAboutToChange(row);
    for (size_t f = 0; f < size_t(FFields.Count()); ++f) {
        // Fields updates write take the database's value; the others get their loaded value back
        // only if they were changed.
        if (FFields[int(f)].ProviderFlags.testFlag(TProviderFlag::pfInUpdate))
            WriteStore(row, int(f), read[f]);
        else if (change && change->Changed[f])
            WriteStore(row, int(f), change->Original[f]);
    }
    FChangeLog.Erase(row);
    if (wasLive) {
        if (const int recIndex = RecIndexOf(row); recIndex >= 0)
            emit RecordChanged(recIndex);
    } else {
        // A deleted row returns where the order puts it, if the filter keeps it.
        InsertRecord(row);
    }
    emit StoredRowChanged(row);
    // Without an entry the log did not change.
    if (change)
        emit ChangeLogChanged();
}

void TClientDataSet::ForgetRow(std::uint32_t row)
{
    CheckRow(row);
    CheckBrowseMode();
    const bool wasLive = IsLive(row);
    // The position is taken while the row is still among the records.
    const int recIndex = wasLive ? RecIndexOf(row) : -1;
    if (wasLive)
        emit StoredRowAboutToChange(row);
    const bool hadChange = FChangeLog.Erase(row);
    MarkRemoved(row);
    // A pending deletion or a filtered-out row has no record to remove.
    if (recIndex >= 0)
        RemoveRecord(recIndex);
    if (wasLive)
        emit StoredRowChanged(row);
    if (hadChange)
        emit ChangeLogChanged();
}

