/*
 * Keeps a view's records in one of two forms: implicitly, as every stored row from 0 to the count
 * in store order with FRows empty, or explicitly, as a vector of stored rows. Rebuild filters and
 * then sorts a given row list. Insert and RemoveAt edit the explicit list, and both first turn the
 * implicit form into the explicit one.
 */
#include "platform/dataset/RecordView.h"

#include <algorithm>

void TRecordView::SetOrder(std::vector<TKeyPart> parts)
{
    // The old comparator goes first, so an empty part list leaves the view with no order.
    FOrder.reset();
    if (!parts.empty())
        FOrder.emplace(FStore, std::move(parts));
}

bool TRecordView::Passes(std::uint32_t row) const
{
    if (!FSelect)
        return true;
    // The filter works on vectors, so the row is tested as a list of one; it passes when the
    // filter leaves it in.
    std::vector<std::uint32_t> one{row};
    FSelect(one);
    return !one.empty();
}

void TRecordView::Reset(std::uint32_t rowCount)
{
    FIdentity = true;
    FIdentityCount = rowCount;
    FRows.clear();
    // The identity form keeps nothing per row, so the explicit list's memory is released.
    FRows.shrink_to_fit();
}

void TRecordView::Rebuild(std::vector<std::uint32_t> rows)
{
    // filtering first leaves fewer rows to sort; the stable sort keeps the same order
    if (FSelect)
        FSelect(rows);
    if (FOrder)
        FOrder->Sort(rows);
    FRows = std::move(rows);
    FIdentity = false;
    FIdentityCount = 0;
}

int TRecordView::PlaceOf(std::uint32_t row) const
{
    if (FIdentity)
        return int(std::min(row, FIdentityCount));
    // the records are in the key's order, rows of equal keys in store order
    if (FOrder)
        return int(std::lower_bound(FRows.begin(), FRows.end(), row,
                                    [this](std::uint32_t a, std::uint32_t b) {
                                        const int c = FOrder->Compare(a, b);
                                        // Ties on the key fall back to the row number, which
                                        // matches Rebuild's stable sort over ascending rows, so
                                        // each row has a single place.
                                        return c < 0 || (c == 0 && a < b);
                                    })
                   - FRows.begin());
    return int(std::lower_bound(FRows.begin(), FRows.end(), row) - FRows.begin());
}

int TRecordView::IndexOf(std::uint32_t row) const
{
    if (FIdentity)
        return row < FIdentityCount ? int(row) : -1;
    // The binary search finds the row while it is still where its key puts it; otherwise a linear
    // scan is the fallback.
    if (const int at = PlaceOf(row); at < int(FRows.size()) && FRows[size_t(at)] == row)
        return at;
    // its key was edited since the records were ordered, or the filter leaves it out
    const auto found = std::find(FRows.begin(), FRows.end(), row);
    return found == FRows.end() ? -1 : int(found - FRows.begin());
}

void TRecordView::MakeExplicit()
{
    if (!FIdentity)
        return;
    FRows.resize(FIdentityCount);
    for (std::uint32_t r = 0; r < FIdentityCount; ++r)
        FRows[r] = r;
    FIdentity = false;
    FIdentityCount = 0;
}

void TRecordView::RemoveAt(int recIndex)
{
    MakeExplicit();
    FRows.erase(FRows.begin() + recIndex);
}

int TRecordView::Insert(std::uint32_t row)
{
    if (!Passes(row))
        return -1;
    MakeExplicit();
    const int at = PlaceOf(row);
    FRows.insert(FRows.begin() + at, row);
    return at;
}
