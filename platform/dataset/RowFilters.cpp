/*
 * Builds filter functions that a record view runs over candidate row lists, each removing in place
 * the rows that fail one test. The functions keep a pointer to the dataset, so the dataset must
 * outlive them. They read its store and change log when they run, not when they are built.
 */
#include "platform/dataset/RowFilters.h"

#include "platform/dataset/ClientDataSet.h"

#include <algorithm>

namespace {

template <typename TKeep>
void KeepRows(std::vector<std::uint32_t>& rows, TKeep keep)
{
    // Erase-remove keeps the surviving rows in their order, as TSelect requires.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](std::uint32_t r) { return !keep(r); }), rows.end());
}

} // namespace

namespace RowFilters {

TRecordView::TSelect EqualTo(const TClientDataSet& dataSet, int field, const QVariant& value)
{
    const TFieldType type = dataSet.Fields(field).DataType();
    const TKeyPart part{field, KeyTypeOf(type), false, false};
    const TKeyValue wanted = StoredForm(type, value);
    const TClientDataSet* ds = &dataSet;
    return [ds, part, wanted](std::vector<std::uint32_t>& rows) {
        const TRecordStore& store = ds->Store();
        if (wanted.Null) {
            KeepRows(rows, [&](std::uint32_t r) { return store.IsNull(r, part.Field); });
        } else if (part.Type == TKeyType::Integer && !wanted.AboveInteger) {
            // The store tests the integers at the column's packed width in one pass.
            store.KeepEqual(rows, part.Field, wanted.Integer);
        } else if (part.Type == TKeyType::Text && store.IsCoded(part.Field)) {
            // the value's code once, then codes compared
            std::int64_t code = -1;
            // The search stops at the first code whose text matches. With no match the code stays
            // -1, which no stored code equals once it is read as unsigned, so every row is
            // dropped.
            for (std::uint32_t c = 0; c < store.CodeCount(part.Field) && code < 0; ++c)
                if (store.TextOfCode(part.Field, c) == wanted.Bytes)
                    code = c;
            KeepRows(rows, [&](std::uint32_t r) { return !store.IsNull(r, part.Field) && std::int64_t(store.TextCode(r, part.Field)) == code; });
        } else {
            // Other key types, and integer keys whose wanted value is marked AboveInteger, go
            // through the comparator's general match.
            KeepRows(rows, [&](std::uint32_t r) { return TKeyComparator::Matches(store, part, r, wanted, false); });
        }
    };
}

TRecordView::TSelect Pending(const TClientDataSet& dataSet)
{
    const TClientDataSet* ds = &dataSet;
    return [ds](std::vector<std::uint32_t>& rows) {
        const TChangeLog& log = ds->ChangeLog();
        // A row passes while the change log has an entry for it.
        KeepRows(rows, [&](std::uint32_t r) { return log.count(r) > 0; });
    };
}

} // namespace RowFilters
