/*
 * Every bulk action and its undo go through one path: a TRowStates snapshot of chosen fields of
 * chosen rows with their log state, and RestoreRows, which writes such a snapshot back. WriteRows
 * and DeleteRows take a snapshot with SaveRows, edit it into the wanted end state and hand it to
 * RestoreRows. Rows are sorted into those whose records come, go or stay, so the records are
 * patched or rebuilt once. RecIndexesOf and RestoreRows find many places with one table indexed by
 * stored row.
 */
#include "platform/dataset/ClientDataSet.h"

#include "platform/sql/DatabaseError.h"

#include <QScopeGuard>
#include <algorithm>

// Many rows changed at once, for the grid's actions (paste, fill, bulk correction, deletion of a
// selection) and for their undo and redo: every row is told apart to the observers of stored
// rows, the change log once at the end.

namespace {

// Above this many records coming or going, the records are rebuilt in one reset rather than
// moved one by one (each move shifts every record after it).
constexpr size_t MaxMovedRecords = 64;

} // namespace

TRowStates TClientDataSet::SaveRows(std::vector<std::uint32_t> rows, std::vector<int> fields) const
{
    CheckActive();
    TRowStates states;
    states.Rows = std::move(rows);
    states.Fields = std::move(fields);
    states.Deleted.reserve(states.Rows.size());
    states.Cells.reserve(states.Rows.size() * states.Fields.size());
    for (const std::uint32_t row : states.Rows) {
        // Raises for a row unknown or already deleted for good; the partial snapshot is dropped.
        CheckRow(row);
        // one search of the log a row, whatever the number of fields
        const TRowChange* change = FChangeLog.Find(row);
        // Deleted reflects the pending log only; deletions already written were refused above.
        states.Deleted.push_back(change && change->Deleted);
        for (const int f : states.Fields) {
            const bool kept = change && change->Kept[size_t(f)];
            // Each cell holds the stored value, the kept original if any, whether one was kept and
            // whether the field differs from it.
            states.Cells.push_back({ReadStore(row, f), kept ? change->Original[size_t(f)] : QVariant(), kept, change && change->Changed[size_t(f)]});
        }
    }
    return states;
}

void TClientDataSet::RestoreRows(const TRowStates& states)
{
    CheckActive();
    Cancel();
    if (states.Rows.empty())
        return;
    FChangingRows = true;
    // Clears the flag even if a write raises.
    const auto done = qScopeGuard([this] { FChangingRows = false; });
    // Kept by stored row, because positions shift as records come and go.
    const std::int64_t currentRow = FCurrent >= 0 ? std::int64_t(RowAt(FCurrent)) : -1;
    std::vector<std::uint32_t> leaving, coming, staying;
    for (size_t r = 0; r < states.Rows.size(); ++r) {
        const std::uint32_t row = states.Rows[r];
        emit StoredRowAboutToChange(row);
        // Read before Restore replaces the entry.
        const bool wasDeleted = FChangeLog.IsDeleted(row);
        for (size_t c = 0; c < states.Fields.size(); ++c)
            WriteStore(row, states.Fields[c], states.Cell(r, c).Value);
        FChangeLog.Restore(states, r);
        (wasDeleted == states.Deleted[r] ? staying : states.Deleted[r] ? leaving : coming).push_back(row);
        emit StoredRowChanged(row);
    }

    if (leaving.size() + coming.size() > MaxMovedRecords) {
        RebuildView(true);
        const int found = currentRow >= 0 && IsLive(std::uint32_t(currentRow)) ? FView.IndexOf(std::uint32_t(currentRow)) : -1;
        // Otherwise the same position, clamped: FCurrent 7 with 5 records gives 4; FCurrent -1
        // with 3 records gives 0; no record gives -1.
        MoveTo(found >= 0 ? found : std::min(std::max(FCurrent, 0), RecordCount() - 1), true);
        FBof = FCurrent <= 0;
        FEof = RecordCount() == 0;
    } else {
        // Each position is looked up after the previous removal, since every removal shifts the
        // later records.
        for (const std::uint32_t row : leaving)
            if (const int recIndex = FView.IndexOf(row); recIndex >= 0)
                RemoveRecord(recIndex);
        for (const std::uint32_t row : coming)
            InsertRecord(row);
    }
    // records that stay where they are show their new values; for many, their places are
    // found at once rather than each searched for
    if (staying.size() > 32 && !FView.IsIdentity()) {
        // One pass over the records fills a table by stored row, instead of one search per row.
        std::vector<int> places(FStore.RowCount(), -1);
        for (int i = 0; i < RecordCount(); ++i)
            places[RowAt(i)] = i;
        for (const std::uint32_t row : staying)
            if (places[row] >= 0)
                emit RecordChanged(places[row]);
    } else {
        for (const std::uint32_t row : staying)
            if (const int recIndex = RecIndexOf(row); recIndex >= 0)
                emit RecordChanged(recIndex);
    }
    // Cleared before the signal so that observers waiting for it see no bulk change in progress.
    FChangingRows = false;
    emit ChangeLogChanged();
}

std::vector<int> TClientDataSet::RecIndexesOf(const std::vector<std::uint32_t>& rows) const
{
    std::vector<int> indexes(rows.size(), -1);
    if (!Active())
        return indexes;
    // Few rows, or the store's own order: each is looked up directly.
    if (rows.size() <= 32 || FView.IsIdentity()) {
        for (size_t i = 0; i < rows.size(); ++i)
            indexes[i] = RecIndexOf(rows[i]);
        return indexes;
    }
    std::vector<int> places(FStore.RowCount(), -1);
    for (int i = 0; i < RecordCount(); ++i)
        places[RowAt(i)] = i;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] < places.size())
            indexes[i] = places[rows[i]];
    return indexes;
}

void TClientDataSet::WriteRows(const std::vector<std::uint32_t>& rows, const std::vector<int>& fields, const std::vector<QVariant>& values)
{
    CheckActive();
    // For example, 3 rows of 2 fields need 6 values; value i goes to field i % 2.
    if (values.size() != rows.size() * fields.size())
        throw EDatabaseError(QStringLiteral("Écriture incomplète : %1 valeur(s) pour %2 ligne(s) de %3 champ(s)")
                                 .arg(values.size()).arg(rows.size()).arg(fields.size()));
    for (const int f : fields)
        if (FFields[f].ReadOnly)
            throw EDatabaseError(QStringLiteral("Le champ « %1 » ne peut pas être modifié").arg(FFields[f].FieldName()));
    std::vector<QVariant> coerced(values.size());
    // Every value is converted before anything is posted, so a refused conversion changes nothing.
    for (size_t i = 0; i < values.size(); ++i)
        coerced[i] = FFields[fields[i % fields.size()]].Coerce(values[i]);
    CheckBrowseMode();
    TRowStates states = SaveRows(rows, fields);
    for (size_t r = 0; r < rows.size(); ++r) {
        // No stored value has changed yet when this raises.
        if (states.Deleted[r])
            throw EDatabaseError(QStringLiteral("L'enregistrement %1 est supprimé").arg(rows[r]));
        for (size_t c = 0; c < fields.size(); ++c) {
            TRowStates::TCell& cell = states.Cell(r, c);
            // A field already changed keeps its first original, so loaded 3, posted 5, now written
            // 3 leaves Changed false.
            if (!cell.Kept) {
                cell.Original = cell.Value;
                cell.Kept = true;
            }
            cell.Value = coerced[r * fields.size() + c];
            cell.Changed = cell.Value != cell.Original;
        }
    }
    RestoreRows(states);
}

void TClientDataSet::DeleteRows(const std::vector<std::uint32_t>& rows)
{
    CheckActive();
    Cancel();
    // No fields: the snapshot carries only each row's deletion state.
    TRowStates states = SaveRows(rows, {});
    for (size_t r = 0; r < rows.size(); ++r) {
        // Pending deletions and forgotten rows are refused before any row is touched.
        if (!IsLive(rows[r]))
            throw EDatabaseError(QStringLiteral("L'enregistrement %1 est déjà supprimé").arg(rows[r]));
        states.Deleted[r] = true;
    }
    RestoreRows(states);
}
