#pragma once

#include "platform/dataset/KeyComparator.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TRecordStore;

/// Which stored rows are a dataset's records, and in which order: the live rows that pass a
/// filter, in the order of a key (rows of equal keys in store order) or in store order. Plain
/// data over a record store, no signals, no engine. As long as nothing is filtered, ordered or
/// removed, every stored row is a record and nothing is kept per row.
class TRecordView {
public:
    /// Keeps, in place and in their order, the rows that pass a filter.
    using TSelect = std::function<void(std::vector<std::uint32_t>&)>;

    explicit TRecordView(const TRecordStore& store) : FStore(store) {}

    /// The filter of the next Rebuild and of Insert; none keeps every row.
    void SetSelect(TSelect select) { FSelect = std::move(select); }
    bool HasSelect() const { return bool(FSelect); }
    /// The order of the next Rebuild and of Insert; no parts: store order.
    void SetOrder(std::vector<TKeyPart> parts);
    bool HasOrder() const { return FOrder.has_value(); }
    /// Whether stored row `row` passes the filter.
    bool Passes(std::uint32_t row) const;

    /// Every one of `rowCount` stored rows is a record, in store order.
    void Reset(std::uint32_t rowCount);
    /// The records are `rows` (live rows in store order) that pass the filter, in the order.
    void Rebuild(std::vector<std::uint32_t> rows);

    int Count() const { return FIdentity ? int(FIdentityCount) : int(FRows.size()); }
    bool IsIdentity() const { return FIdentity; }
    /// Stored row of the record at `recIndex` (0-based).
    std::uint32_t RowAt(int recIndex) const { return FIdentity ? std::uint32_t(recIndex) : FRows[size_t(recIndex)]; }
    /// Position of stored row `row` among the records, -1 when it is not one of them.
    int IndexOf(std::uint32_t row) const;
    /// Where stored row `row` belongs among the records, by halving.
    int PlaceOf(std::uint32_t row) const;

    /// Takes the record at `recIndex` out.
    void RemoveAt(int recIndex);
    /// Puts stored row `row` among the records where the order places it and returns its
    /// position; -1, and nothing done, when it does not pass the filter.
    int Insert(std::uint32_t row);

private:
    void MakeExplicit();

    const TRecordStore& FStore;
    TSelect FSelect;
    std::optional<TKeyComparator> FOrder;
    std::vector<std::uint32_t> FRows;
    std::uint32_t FIdentityCount = 0;
    bool FIdentity = true;
};
