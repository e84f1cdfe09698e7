/*
 * Lookups over a change batch: a row's change by binary search, a field's loaded or current value
 * through its position in Used, and the count of changes that are not deletions.
 */
#include "platform/dataset/UpdateBatch.h"

#include <algorithm>

const TBatchChange* TUpdateBatch::Find(std::uint32_t row) const
{
    // The binary search relies on Changes being sorted by Row.
    const auto found = std::lower_bound(Changes.begin(), Changes.end(), row,
                                        [](const TBatchChange& change, std::uint32_t r) { return change.Row < r; });
    return found != Changes.end() && found->Row == row ? &*found : nullptr;
}

namespace {

QVariant ValueOf(const std::vector<int>& used, const std::vector<QVariant>& values, int field)
{
    const auto at = std::find(used.begin(), used.end(), field);
    // Invalid when the field is not in Used, or when the value list stops short of its position.
    if (at == used.end() || size_t(at - used.begin()) >= values.size())
        return {};
    return values[size_t(at - used.begin())];
}

} // namespace

QVariant TUpdateBatch::OriginalValue(const TBatchChange& change, int field) const
{
    return ValueOf(Used, change.Original, field);
}

QVariant TUpdateBatch::CurrentValue(const TBatchChange& change, int field) const
{
    return ValueOf(Used, change.Current, field);
}

int TUpdateBatch::ModifiedCount() const
{
    // Counts the changes that are not deletions; DeletedCount takes the rest.
    return int(std::count_if(Changes.begin(), Changes.end(), [](const TBatchChange& change) { return !change.Deleted; }));
}
