/*
 * Orders stored values the same way for indexes, Locate and filters. KeyTypeOf reduces each field
 * type to one of four orderings, and StoredForm turns a field value into the form the store holds.
 * TKeyComparator compares rows part after part, with a null before any value; descending parts
 * reverse both. Sort has three paths: packed 64-bit words for one narrow integer key, a sort on
 * the first key read once per row for text and integer keys, and a generic comparison that reads
 * the store at each step.
 */
#include "platform/dataset/KeyComparator.h"

#include "platform/dataset/TextCollation.h"
#include "platform/text/Win1252.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <bit>

namespace {

// Three-way result, -1, 0 or 1, the convention every comparison here returns.
int Order(std::int64_t x, std::int64_t y)
{
    return x < y ? -1 : x > y ? 1 : 0;
}

int Order(double x, double y)
{
    return x < y ? -1 : x > y ? 1 : 0;
}

double FloatAt(const TRecordStore& s, std::uint32_t row, int field)
{
    return std::bit_cast<double>(s.Int64(row, field));
}

// Both values present.
int CompareRows(const TRecordStore& s, const TKeyPart& p, std::uint32_t a, std::uint32_t b)
{
    switch (p.Type) {
    case TKeyType::Integer: return Order(s.Int64(a, p.Field), s.Int64(b, p.Field));
    case TKeyType::Float: return Order(FloatAt(s, a, p.Field), FloatAt(s, b, p.Field));
    case TKeyType::Text: return TextCollation::Compare(s.Text(a, p.Field), s.Text(b, p.Field), p.CaseInsensitive);
    case TKeyType::Bytes: {
        // string_view::compare promises only a sign, so the result is reduced to -1, 0 or 1.
        const int c = s.Text(a, p.Field).compare(s.Text(b, p.Field));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    }
    return 0;
}

/// A row with the value of its first key part read once, so that the sort compares values
/// instead of looking them up in the store at each comparison.
template <typename TValue>
struct TSortItem {
    TValue Key;
    std::uint32_t Row;
    bool Null;
};

/// Orders rows in ascending store order by one integer key whose values all hold in 32 bits
/// (an amount, a year, a count): each row becomes one 64-bit word, the key's rank in its upper
/// half and the row in its lower half, so that a plain sort of words gives the key's order
/// with rows of equal keys in store order, moving half the bytes of (key, row) pairs. False,
/// and `rows` untouched, when a value is wider.
bool SortByNarrowInteger(const TRecordStore& s, const TKeyPart& part, std::vector<std::uint32_t>& rows)
{
    std::vector<std::uint64_t> words;
    words.reserve(rows.size());
    // Nulls are set aside rather than ranked, and placed by direction at the end.
    std::vector<std::uint32_t> nulls;
    for (const std::uint32_t row : rows) {
        if (s.IsNull(row, part.Field)) {
            nulls.push_back(row);
            continue;
        }
        const std::int64_t value = s.Int64(row, part.Field);
        // Returns before anything is written, so `rows` is untouched and the caller falls back to
        // the general sort.
        if (value != std::int32_t(value))
            return false;
        // the sign bit flipped orders signed values as unsigned ones
        std::uint32_t rank = std::uint32_t(std::int32_t(value)) ^ 0x80000000u;
        if (part.Descending)
            rank = ~rank;
        // The row's number breaks ties, so the result keeps input order only because the caller
        // checked that `rows` is ascending.
        words.push_back(std::uint64_t(rank) << 32 | row);
    }
    std::sort(words.begin(), words.end());
    // a null comes before any value, hence last downwards
    auto out = rows.begin();
    if (!part.Descending)
        out = std::copy(nulls.begin(), nulls.end(), out);
    for (const std::uint64_t word : words)
        *out++ = std::uint32_t(word);
    if (part.Descending)
        std::copy(nulls.begin(), nulls.end(), out);
    return true;
}

} // namespace

// Every other type orders as a stored integer: dates as Julian days, times as milliseconds,
// decimals in units, booleans as 0 and 1.
TKeyType KeyTypeOf(TFieldType type)
{
    switch (type) {
    case TFieldType::Float: return TKeyType::Float;
    case TFieldType::String:
    case TFieldType::Memo: return TKeyType::Text;
    case TFieldType::Blob: return TKeyType::Bytes;
    default: return TKeyType::Integer;
    }
}

TKeyValue StoredForm(TFieldType type, const QVariant& value)
{
    // An invalid QVariant gives Null with every other member left at zero.
    TKeyValue v;
    if (!value.isValid())
        return v;
    v.Null = false;
    switch (type) {
    case TFieldType::Integer: v.Integer = value.toInt(); break;
    case TFieldType::Boolean: v.Integer = value.toBool() ? 1 : 0; break;
    case TFieldType::Date: v.Integer = value.toDate().toJulianDay(); break;
    case TFieldType::Time: v.Integer = value.toTime().msecsSinceStartOfDay(); break;
    case TFieldType::Largeint: v.Integer = value.toLongLong(); break;
    case TFieldType::FMTBcd: v.Integer = value.value<TBcd>().Units(); break;
    case TFieldType::Float: v.Float = value.toDouble(); break;
    case TFieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        // The local date and time are stored as if they were UTC, which ReadFieldValue undoes.
        v.Integer = QDateTime(dt.date(), dt.time(), Qt::UTC).toMSecsSinceEpoch();
        break;
    }
    case TFieldType::String:
    case TFieldType::Memo: {
        const QByteArray bytes = Win1252::Encode(value.toString());
        v.Bytes.assign(bytes.constData(), size_t(bytes.size()));
        break;
    }
    default: {
        const QByteArray bytes = value.toByteArray();
        v.Bytes.assign(bytes.constData(), size_t(bytes.size()));
        break;
    }
    }
    return v;
}

TKeyComparator::TKeyComparator(const TRecordStore& store, std::vector<TKeyPart> parts) : FStore(store), FParts(std::move(parts)) {}

// Starts at part `first`, so that Sort can skip the first part it has already compared. A null
// comes before a value, and Descending flips that too, so nulls come last in a descending part.
int TKeyComparator::CompareFrom(size_t first, std::uint32_t a, std::uint32_t b) const
{
    for (size_t i = first; i < FParts.size(); ++i) {
        const TKeyPart& p = FParts[i];
        const bool na = FStore.IsNull(a, p.Field), nb = FStore.IsNull(b, p.Field);
        const int c = na || nb ? (na == nb ? 0 : na ? -1 : 1) : CompareRows(FStore, p, a, b);
        if (c != 0)
            return p.Descending ? -c : c;
    }
    return 0;
}

void TKeyComparator::Sort(std::vector<std::uint32_t>& rows) const
{
    // With no parts, the order is left as given.
    if (FParts.empty())
        return;
    const TRecordStore& s = FStore;
    const TKeyPart& first = FParts.front();
    // a click on an amount's title: one key, rows as the view hands them, in store order
    if (FParts.size() == 1 && first.Type == TKeyType::Integer && std::is_sorted(rows.begin(), rows.end())
        && SortByNarrowInteger(s, first, rows))
        return;
    // Reads the first key once per row, then sorts. Text keys are views into the store's arena,
    // valid only while the store is not changed during the sort.
    const auto sortItems = [&](auto items, auto compareKeys) {
        using TKey = decltype(items.front().Key);
        for (const std::uint32_t row : rows) {
            const bool null = s.IsNull(row, first.Field);
            // A null row gets a default key, never compared, because the Null flags are checked
            // first.
            items.push_back({null ? TKey() : TKey(compareKeys.Read(row)), row, null});
        }
        // Stable, so rows of equal keys keep their order after the later parts are compared
        // through CompareFrom(1, …).
        std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
            int c = a.Null || b.Null ? (a.Null == b.Null ? 0 : a.Null ? -1 : 1) : compareKeys(a.Key, b.Key);
            if (first.Descending)
                c = -c;
            if (c == 0)
                c = CompareFrom(1, a.Row, b.Row);
            return c < 0;
        });
        for (size_t i = 0; i < items.size(); ++i)
            rows[i] = items[i].Row;
    };
    struct TTextKeys {
        const TRecordStore& S;
        int Field;
        bool CaseInsensitive;
        std::string_view Read(std::uint32_t row) const { return S.Text(row, Field); }
        int operator()(std::string_view a, std::string_view b) const { return TextCollation::Compare(a, b, CaseInsensitive); }
    };
    struct TIntKeys {
        const TRecordStore& S;
        int Field;
        std::int64_t Read(std::uint32_t row) const { return S.Int64(row, Field); }
        int operator()(std::int64_t a, std::int64_t b) const { return Order(a, b); }
    };
    if (first.Type == TKeyType::Text) {
        std::vector<TSortItem<std::string_view>> items;
        items.reserve(rows.size());
        sortItems(std::move(items), TTextKeys{s, first.Field, first.CaseInsensitive});
    } else if (first.Type == TKeyType::Integer) {
        std::vector<TSortItem<std::int64_t>> items;
        items.reserve(rows.size());
        sortItems(std::move(items), TIntKeys{s, first.Field});
    } else {
        // Float and Bytes first keys read both values from the store at each comparison.
        std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) { return CompareFrom(0, a, b) < 0; });
    }
}

// Ignores Descending. An AboveInteger literal that equals the stored integer counts as above it,
// so the row compares as -1.
int TKeyComparator::CompareValue(const TRecordStore& store, const TKeyPart& part, std::uint32_t row, const TKeyValue& value)
{
    const bool null = store.IsNull(row, part.Field);
    if (null || value.Null)
        return null == value.Null ? 0 : null ? -1 : 1;
    switch (part.Type) {
    case TKeyType::Integer: {
        const int c = Order(store.Int64(row, part.Field), value.Integer);
        return c == 0 && value.AboveInteger ? -1 : c;
    }
    case TKeyType::Float: return Order(FloatAt(store, row, part.Field), value.Float);
    case TKeyType::Text: return TextCollation::Compare(store.Text(row, part.Field), value.Bytes, part.CaseInsensitive);
    case TKeyType::Bytes: {
        const int c = store.Text(row, part.Field).compare(value.Bytes);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    }
    return 0;
}

// A literal between units never equals a stored integer. `prefix` applies only to Text, and Bytes
// compare exactly.
bool TKeyComparator::Matches(const TRecordStore& store, const TKeyPart& part, std::uint32_t row, const TKeyValue& value, bool prefix)
{
    const bool null = store.IsNull(row, part.Field);
    if (null || value.Null)
        return null && value.Null;
    switch (part.Type) {
    case TKeyType::Integer: return !value.AboveInteger && store.Int64(row, part.Field) == value.Integer;
    case TKeyType::Float: return FloatAt(store, row, part.Field) == value.Float;
    case TKeyType::Text: {
        const std::string_view v = store.Text(row, part.Field);
        if (prefix)
            return part.CaseInsensitive ? TextCollation::StartsWithIgnoringCase(v, value.Bytes) : v.substr(0, value.Bytes.size()) == value.Bytes;
        return part.CaseInsensitive ? TextCollation::EqualIgnoringCase(v, value.Bytes) : v == value.Bytes;
    }
    case TKeyType::Bytes: return store.Text(row, part.Field) == value.Bytes;
    }
    return false;
}
