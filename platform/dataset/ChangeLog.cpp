/*
 * Keeps a dataset's pending changes as a map of entries by stored row, beside a vector of flags by
 * row so that Contains and IsDeleted answer without searching the map. Touch makes an entry on
 * demand and sizes its three per-field vectors to the field count. RecordWrite keeps a field's
 * original only at its first write, so later writes compare against what was loaded. FDeleted
 * counts the deleted entries and is kept in step by SetDeleted and Erase; Restore puts a saved
 * row's state back in place.
 */
#include "platform/dataset/ChangeLog.h"

#include <algorithm>

bool TRowChange::HasChangedField() const
{
    // Settled rests on this: any true flag means a field still has something to write.
    return std::find(Changed.begin(), Changed.end(), true) != Changed.end();
}

void TChangeLog::Reset(int fieldCount)
{
    // The flags go too; they grow again in Touch as rows get entries.
    FEntries.clear();
    FFlags.clear();
    FFieldCount = fieldCount;
    FDeleted = 0;
}

bool TChangeLog::FieldChanged(std::uint32_t row, int field) const
{
    const TRowChange* change = Find(row);
    return change && change->Changed[size_t(field)];
}

const QVariant* TChangeLog::KeptOriginal(std::uint32_t row, int field) const
{
    const TRowChange* change = Find(row);
    return change && change->Kept[size_t(field)] ? &change->Original[size_t(field)] : nullptr;
}

TRowChange& TChangeLog::Touch(std::uint32_t row)
{
    // try_emplace adds a default entry only when the row has none; an existing entry comes back
    // untouched, with its originals.
    auto [entry, added] = FEntries.try_emplace(row);
    if (added) {
        // The flags grow to cover the row: for row 5 and an empty vector the size becomes 6, with
        // rows 0 to 4 flagged 0.
        if (row >= FFlags.size())
            FFlags.resize(size_t(row) + 1);
        FFlags[row] = Present;
        // nothing is read here: an original is kept when its field is first written
        TRowChange& change = entry->second;
        change.Original.resize(size_t(FFieldCount));
        change.Kept.assign(size_t(FFieldCount), false);
        change.Changed.assign(size_t(FFieldCount), false);
    }
    return entry->second;
}

void TChangeLog::RecordWrite(std::uint32_t row, int field, const QVariant& before, const QVariant& after)
{
    TRowChange& change = Touch(row);
    const auto f = size_t(field);
    if (!change.Kept[f]) {
        change.Original[f] = before;
        change.Kept[f] = true;
    }
    // Compared with the kept original, so writing a value back clears the flag: loaded 3, written
    // 7 and then 3, Changed ends false.
    change.Changed[f] = after != change.Original[f];
}

void TChangeLog::Rebase(std::uint32_t row, int field, const QVariant& loaded, const QVariant& current)
{
    TRowChange& change = Touch(row);
    const auto f = size_t(field);
    // Unlike RecordWrite, an original already kept is replaced.
    change.Original[f] = loaded;
    change.Kept[f] = true;
    change.Changed[f] = current != loaded;
}

void TChangeLog::SetDeleted(std::uint32_t row, TRowChange& change, bool deleted)
{
    // Returning early keeps FDeleted from counting one row twice.
    if (change.Deleted == deleted)
        return;
    change.Deleted = deleted;
    FDeleted += deleted ? 1 : -1;
    // FFlags[row] exists here because every caller got `change` from Touch.
    FFlags[row] = deleted ? Present | Deleted : Present;
}

void TChangeLog::MarkDeleted(std::uint32_t row)
{
    SetDeleted(row, Touch(row), true);
}

bool TChangeLog::Erase(std::uint32_t row)
{
    const auto entry = FEntries.find(row);
    if (entry == FEntries.end())
        return false;
    // Keeps DeletedCount in step with the entries left.
    if (entry->second.Deleted)
        --FDeleted;
    FEntries.erase(entry);
    FFlags[row] = 0;
    return true;
}

void TChangeLog::EraseIfSettled(std::uint32_t row)
{
    const auto entry = FEntries.find(row);
    // FDeleted is not touched: a settled entry is never a deletion.
    if (entry != FEntries.end() && entry->second.Settled()) {
        FEntries.erase(entry);
        FFlags[row] = 0;
    }
}

std::optional<TRowChange> TChangeLog::Entry(std::uint32_t row) const
{
    if (const TRowChange* change = Find(row))
        return *change;
    return std::nullopt;
}

const TRowChange* TChangeLog::Find(std::uint32_t row) const
{
    // The flag test first spares a map search for rows without an entry.
    if (!Contains(row))
        return nullptr;
    const auto entry = FEntries.find(row);
    return entry == FEntries.end() ? nullptr : &entry->second;
}

void TChangeLog::Restore(const TRowStates& states, size_t r)
{
    const std::uint32_t row = states.Rows[r];
    if (!Contains(row)) {
        // A deletion alone is enough to need an entry.
        bool anything = states.Deleted[r];
        for (size_t c = 0; c < states.Fields.size() && !anything; ++c)
            anything = states.Cell(r, c).Changed;
        // a row with no change that gets none: no entry made only to be dropped
        if (!anything)
            return;
    }
    TRowChange& change = Touch(row);
    for (size_t c = 0; c < states.Fields.size(); ++c) {
        const auto f = size_t(states.Fields[c]);
        const TRowStates::TCell& cell = states.Cell(r, c);
        // A field not kept gets an empty original, as a fresh Touch leaves it.
        change.Original[f] = cell.Kept ? cell.Original : QVariant();
        change.Kept[f] = cell.Kept;
        change.Changed[f] = cell.Changed;
    }
    SetDeleted(row, change, states.Deleted[r]);
    if (change.Settled())
        Erase(row);
}
