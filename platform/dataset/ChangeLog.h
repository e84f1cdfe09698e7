#pragma once

#include "platform/dataset/RowStates.h"

#include <QVariant>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

/// One change of the change log: whether the row was deleted, and the values its fields had
/// when it was loaded (or as they were read again when the change was rebased). An original
/// value is kept only once its field has been written; until then the store holds it.
struct TRowChange {
    bool Deleted = false;
    /// By field index.
    std::vector<QVariant> Original;
    std::vector<bool> Kept;
    /// Whether the stored value differs from the original one.
    std::vector<bool> Changed;

    bool HasChangedField() const;
    /// Nothing is left to write: the row is not deleted and every field holds its original.
    bool Settled() const { return !Deleted && !HasChangedField(); }
    bool operator==(const TRowChange&) const = default;
};

/// The pending changes of a dataset, by stored row: plain data, no signals, no engine. The
/// dataset keeps its record store in step (the store holds the current values) and says what
/// changed to its observers.
class TChangeLog {
public:
    using TEntries = std::map<std::uint32_t, TRowChange>;

    /// An empty log for rows of `fieldCount` fields.
    explicit TChangeLog(int fieldCount = 0) : FFieldCount(fieldCount) {}
    void Reset(int fieldCount);
    void Clear() { Reset(FFieldCount); }

    int Count() const { return int(FEntries.size()); }
    bool Empty() const { return FEntries.empty(); }
    int DeletedCount() const { return FDeleted; }
    int ModifiedCount() const { return Count() - FDeleted; }

    // Read like the map of entries it is, in the order of the stored rows.
    TEntries::const_iterator begin() const { return FEntries.begin(); }
    TEntries::const_iterator end() const { return FEntries.end(); }
    TEntries::const_iterator find(std::uint32_t row) const { return FEntries.find(row); }
    size_t count(std::uint32_t row) const { return FEntries.count(row); }
    size_t size() const { return FEntries.size(); }
    const TRowChange& at(std::uint32_t row) const { return FEntries.at(row); }

    bool Contains(std::uint32_t row) const { return row < FFlags.size() && (FFlags[row] & Present); }
    bool IsDeleted(std::uint32_t row) const { return row < FFlags.size() && (FFlags[row] & Deleted); }
    /// Whether `field` of `row` holds a value that differs from its original.
    bool FieldChanged(std::uint32_t row, int field) const;
    /// The original of `field` in `row` when the log keeps it; null when the store's value is
    /// still the original.
    const QVariant* KeptOriginal(std::uint32_t row, int field) const;

    /// Records that `field` of `row` goes from `before` (what the store holds now) to `after`:
    /// the original is kept at the first write of the field.
    void RecordWrite(std::uint32_t row, int field, const QVariant& before, const QVariant& after);
    /// From now on `field` of `row` was loaded as `loaded`, and holds `current`.
    void Rebase(std::uint32_t row, int field, const QVariant& loaded, const QVariant& current);
    void MarkDeleted(std::uint32_t row);
    /// Drops the entry of `row`; false when there was none.
    bool Erase(std::uint32_t row);
    /// Drops the entry of `row` when it has nothing left to write.
    void EraseIfSettled(std::uint32_t row);

    /// The entry of `row` as it stands.
    std::optional<TRowChange> Entry(std::uint32_t row) const;
    /// The entry of `row` where it is kept, null when there is none: valid until the log
    /// changes.
    const TRowChange* Find(std::uint32_t row) const;
    /// Puts back what saved row `r` of `states` kept of the log (its fields' originals and its
    /// deletion), in place; the entry goes when nothing is left to write.
    void Restore(const TRowStates& states, size_t r);

private:
    TRowChange& Touch(std::uint32_t row);
    void SetDeleted(std::uint32_t row, TRowChange& change, bool deleted);

    enum : std::uint8_t { Present = 1, Deleted = 2 };
    TEntries FEntries;
    /// By stored row, whether it has an entry and whether that entry is a deletion: most
    /// questions are about rows without one (the cursor moving, a cell about to be written) or
    /// only whether a row is still there (every row of a large action), answered here without
    /// searching the map.
    std::vector<std::uint8_t> FFlags;
    int FFieldCount = 0;
    int FDeleted = 0;
};
