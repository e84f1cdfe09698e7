/*
 * Keeps dataset rows column by column. Each column has a null bitmap of 64 rows per word (a set
 * bit means null) and packed integers that widen as larger values arrive. Text columns hold either
 * dictionary codes, while there are few distinct values, or references into an arena of
 * length-prefixed strings. Reset defines the columns, AppendRow adds a row that is null
 * everywhere, and the Set calls fill it in. KeepEqual scans one integer column, 64 rows at a time
 * where it can.
 */
#include "platform/dataset/RecordStore.h"

#include <QtGlobal>
#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Beyond this many distinct values a column (names, say) stores arena references instead of
// codes, stops looking values up and only compares with the previous row, which still catches
// the rows of one person in a row.
constexpr std::size_t InternLimit = 4096;

} // namespace

// The arena is replaced, so any text view handed out earlier no longer points at stored data.
void TRecordStore::Reset(const std::vector<TColumnKind>& kinds)
{
    FColumns.clear();
    FColumns.resize(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        FColumns[i].Kind = kinds[i];
    FArena = TArena();
    FRowCount = 0;
}

std::uint32_t TRecordStore::AppendRow()
{
    // A new row starts null in every column until a Set call clears its bit.
    const std::uint32_t row = FRowCount++;
    for (TColumn& c : FColumns) {
        // The bitmap's capacity is in 64-bit words and the values' capacity in rows.
        c.Nulls.EnsureCapacity((FRowCount + 63) / 64);
        c.Values.EnsureCapacity(FRowCount);
        std::uint64_t& word = c.Nulls.Ref(row >> 6);
        // A row that opens a new word zeroes the word first, so the word holds bits only for rows
        // that have been appended.
        if ((row & 63) == 0)
            word = 0;
        word |= std::uint64_t(1) << (row & 63);
    }
    return row;
}

void TRecordStore::SetNull(std::uint32_t row, int column, bool null)
{
    // For example, row 70 is bit 6 of word 1.
    std::uint64_t& word = FColumns[size_t(column)].Nulls.Ref(row >> 6);
    const std::uint64_t bit = std::uint64_t(1) << (row & 63);
    word = null ? (word | bit) : (word & ~bit);
}

void TRecordStore::SetInt32(std::uint32_t row, int column, std::int32_t value)
{
    FColumns[size_t(column)].Values.Set(row, value);
    SetNull(row, column, false);
}

void TRecordStore::SetInt64(std::uint32_t row, int column, std::int64_t value)
{
    FColumns[size_t(column)].Values.Set(row, value);
    SetNull(row, column, false);
}

// A null cell reads as an empty view.
std::string_view TRecordStore::Text(std::uint32_t row, int column) const
{
    if (IsNull(row, column))
        return {};
    const TColumn& c = FColumns[size_t(column)];
    // Codes and arena references are kept as the bit pattern of an int32, so references with
    // LargeFlag set survive the round trip.
    const auto stored = std::uint32_t(std::int32_t(c.Values.At(row)));
    return FArena.Get(c.Coded ? c.Dictionary[stored] : stored);
}

std::string_view TRecordStore::TextOfCode(int column, std::uint32_t code) const
{
    // StopCoding empties the dictionary, so this applies only to columns that are still coded.
    return FArena.Get(FColumns[size_t(column)].Dictionary[code]);
}

void TRecordStore::SetText(std::uint32_t row, int column, std::string_view value)
{
    TColumn& c = FColumns[size_t(column)];
    std::uint32_t stored;
    // Text is looked up three ways in turn: equal to the previous row, already interned, or new.
    if (c.HasLast && c.LastValue == value) {
        stored = c.LastStored;
    } else if (auto found = c.Interned.find(value); found != c.Interned.end()) {
        stored = found->second;
    } else {
        // A coded column with a full dictionary becomes a reference column before its next new
        // value is added.
        if (c.Coded && c.Dictionary.size() >= InternLimit)
            StopCoding(c);
        const std::uint32_t ref = FArena.Add(value);
        if (c.Coded) {
            stored = std::uint32_t(c.Dictionary.size());
            c.Dictionary.push_back(ref);
            // The map's key is a view into the arena, so it stays valid whatever the caller's
            // value was.
            c.Interned.emplace(FArena.Get(ref), stored);
        } else {
            stored = ref;
            // A reference column interns only its first InternLimit distinct values. After that, a
            // new value is copied into the arena again unless it equals the previous row.
            if (c.Interned.size() < InternLimit)
                c.Interned.emplace(FArena.Get(ref), ref);
        }
    }
    c.LastStored = stored;
    // Taken from the arena rather than from `value`, whose storage may not outlive this call.
    c.LastValue = FArena.Get(c.Coded ? c.Dictionary[stored] : stored);
    c.HasLast = true;
    c.Values.Set(row, std::int32_t(stored));
    SetNull(row, column, false);
}

// Rewrites each non-null row's code as its arena reference, then the map's codes the same way.
// HasLast is dropped because LastStored is a code. The column's index is taken from its address,
// so `column` must be an element of FColumns.
void TRecordStore::StopCoding(TColumn& column)
{
    for (std::uint32_t row = 0; row < FRowCount; ++row)
        if (!IsNull(row, int(&column - FColumns.data())))
            column.Values.Set(row, std::int32_t(column.Dictionary[std::uint32_t(std::int32_t(column.Values.At(row)))]));
    for (auto& [text, stored] : column.Interned)
        stored = column.Dictionary[stored];
    column.HasLast = false;
    column.Dictionary.clear();
    column.Dictionary.shrink_to_fit();
    column.Coded = false;
}

std::size_t TRecordStore::MemoryUsed() const
{
    std::size_t bytes = FArena.Bytes();
    for (const TColumn& c : FColumns)
        bytes += c.Nulls.Bytes() + c.Values.Bytes() + c.Dictionary.capacity() * sizeof(std::uint32_t) + c.Interned.size() * 48;
    return bytes;
}

// Doubles the width until `value` fits, then copies every block at the new width. For example, 300
// does not fit in 1 byte but fits in 2.
void TRecordStore::TPackedInts::Widen(std::int64_t value)
{
    unsigned width = FWidth;
    while (!Fits(value, width))
        width *= 2;
    for (auto& block : FBlocks) {
        auto wider = std::make_unique<unsigned char[]>(BlockSize * width);
        for (std::uint32_t j = 0; j < BlockSize; ++j)
            Write(wider.get(), j, width, Read(block.get(), j, FWidth));
        block = std::move(wider);
    }
    FWidth = width;
}

std::uint32_t TRecordStore::TArena::Add(std::string_view value)
{
    // A length below 0x80 takes a one-byte header; longer lengths take four bytes.
    const std::size_t header = value.size() < 0x80 ? 1 : 4;
    const bool blockNeeded = FUsed + header + value.size() > BlockSize;
    // references hold 11 bits of block number; past that, values go to the large list
    if (value.size() + header > BlockSize / 4 || (blockNeeded && FBlocks.size() >= 2048)) {
        // A reference with LargeFlag set is an index into FLarge.
        FLarge.emplace_back(value);
        return LargeFlag | std::uint32_t(FLarge.size() - 1);
    }
    if (blockNeeded) {
        FBlocks.push_back(std::make_unique<char[]>(BlockSize));
        FUsed = 0;
    }
    char* p = FBlocks.back().get() + FUsed;
    // The block number sits above BlockShift and the offset below it; Get recovers them with the
    // same shift and the mask BlockSize - 1.
    const std::uint32_t ref = std::uint32_t((FBlocks.size() - 1) << BlockShift) | FUsed;
    if (header == 1) {
        *p = char(value.size());
    } else {
        // big-endian with the top bit set, so that the first byte tells the header's size
        const std::uint32_t n = std::uint32_t(value.size()) | 0x80000000u;
        // For example, a length of 200 gives n = 0x800000C8, written as the bytes 80 00 00 C8,
        // which Get reads back as 200 after clearing the top bit.
        p[0] = char(n >> 24);
        p[1] = char(n >> 16);
        p[2] = char(n >> 8);
        p[3] = char(n);
    }
    std::memcpy(p + header, value.data(), value.size());
    FUsed += std::uint32_t(header + value.size());
    return ref;
}

std::string_view TRecordStore::TArena::Get(std::uint32_t ref) const
{
    if (ref & LargeFlag)
        return FLarge[ref & ~LargeFlag];
    const char* p = FBlocks[ref >> BlockShift].get() + (ref & (BlockSize - 1));
    const auto first = static_cast<unsigned char>(p[0]);
    // A first byte below 0x80 can only be a one-byte header.
    if (first < 0x80)
        return std::string_view(p + 1, first);
    const std::uint32_t n = (std::uint32_t(first & 0x7F) << 24) | (std::uint32_t(static_cast<unsigned char>(p[1])) << 16)
        | (std::uint32_t(static_cast<unsigned char>(p[2])) << 8) | std::uint32_t(static_cast<unsigned char>(p[3]));
    return std::string_view(p + 4, n);
}

std::size_t TRecordStore::TArena::Bytes() const
{
    // Counts whole blocks, used or not.
    std::size_t bytes = FBlocks.size() * std::size_t(BlockSize);
    for (const std::string& s : FLarge)
        bytes += s.capacity() + sizeof s;
    return bytes;
}

namespace {

// Bit i set when the i-th of `count` (at most 64) values stored at `values` equals `wanted`.
template <typename T>
std::uint64_t EqualMask(const unsigned char* values, std::uint32_t count, T wanted)
{
    // Bit i of the mask stands for value i, and the bits above `count` stay zero.
    std::uint64_t mask = 0;
    std::uint32_t i = 0;
#if defined(__SSE2__)
    // sixteen, eight or four values to a comparison; their sign bits gathered at once
    const auto load = [values](std::uint32_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + sizeof(T) * at)); };
    // SIMD is used only for a full run of 64 values; 8-byte values are always compared one by one.
    if (count == 64) {
        if constexpr (sizeof(T) == 1) {
            const __m128i w = _mm_set1_epi8(char(wanted));
            for (; i < 64; i += 16)
                mask |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(load(i), w)))) << i;
        } else if constexpr (sizeof(T) == 2) {
            const __m128i w = _mm_set1_epi16(short(wanted));
            for (; i < 64; i += 16) {
                // Each 16-bit compare gives 0 or -1 per lane. Packing with signed saturation keeps
                // 0 and -1 as bytes, so one movemask yields 16 bits per step.
                const __m128i equal = _mm_packs_epi16(_mm_cmpeq_epi16(load(i), w), _mm_cmpeq_epi16(load(i + 8), w));
                mask |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(equal))) << i;
            }
        } else if constexpr (sizeof(T) == 4) {
            const __m128i w = _mm_set1_epi32(int(wanted));
            for (; i < 64; i += 4)
                mask |= std::uint64_t(std::uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(load(i), w))))) << i;
        }
    }
#endif
    // Compares values one by one: the tail of a run, any run shorter than 64, 8-byte values, and
    // every run without SSE2.
    for (; i < count; ++i) {
        T v;
        std::memcpy(&v, values + sizeof(T) * i, sizeof v);
        mask |= std::uint64_t(v == wanted) << i;
    }
    return mask;
}

} // namespace

void TRecordStore::KeepEqual(std::vector<std::uint32_t>& rows, int column, std::int64_t value) const
{
    const TColumn& c = FColumns[size_t(column)];
    // A value that does not fit the column's width cannot be stored in it, so no row matches.
    if (!TPackedInts::Fits(value, c.Values.Width())) {
        rows.clear(); // no stored value is that wide
        return;
    }
    Q_ASSERT(std::is_sorted(rows.begin(), rows.end()));
    const auto keep = [&](auto typed) {
        using T = decltype(typed);
        const T wanted = T(value);
        size_t kept = 0;
        // The comment assumes that an ascending vector as long as the store lists every row.
        // rows[kept] is written only at positions already passed, because the rows are rebuilt
        // from the word positions.
        if (rows.size() == FRowCount) {
            // every row (distinct and ascending, they are 0, 1, 2…): 64 rows at a time, their
            // matches as the bits of a word, then only the rows kept written
            for (std::uint32_t base = 0; base < FRowCount; base += BlockSize) {
                const unsigned char* block = c.Values.Block(base);
                const std::uint32_t end = std::min(FRowCount, base + BlockSize);
                for (std::uint32_t word = base; word < end; word += 64) {
                    // In the last, partial word the mask has no bits past `count`, so the null
                    // word's bits for rows never appended do no harm.
                    std::uint64_t matches = EqualMask<T>(block + sizeof(T) * (word - base), std::min(end - word, 64u), wanted)
                        & ~c.Nulls.At(word >> 6);
                    // `matches &= matches - 1` clears the lowest set bit each turn. For example,
                    // 0b1010 keeps rows word + 1 and word + 3.
                    for (; matches != 0; matches &= matches - 1)
                        rows[kept++] = word + std::uint32_t(std::countr_zero(matches));
                }
            }
            rows.resize(kept);
            return;
        }
        // Other vectors are checked row by row against the stored value and the null bit.
        for (const std::uint32_t row : rows) {
            T v;
            std::memcpy(&v, c.Values.Block(row) + sizeof(T) * (row & (BlockSize - 1)), sizeof v);
            if (v == wanted && !((c.Nulls.At(row >> 6) >> (row & 63)) & 1))
                rows[kept++] = row;
        }
        rows.resize(kept);
    };
    // The comparison runs at the stored width. Truncating `value` to T loses nothing, because Fits
    // was checked above.
    switch (c.Values.Width()) {
    case 1: keep(std::int8_t()); break;
    case 2: keep(std::int16_t()); break;
    case 4: keep(std::int32_t()); break;
    default: keep(std::int64_t()); break;
    }
}
