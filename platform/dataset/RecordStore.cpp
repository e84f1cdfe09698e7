#include "platform/dataset/RecordStore.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>

namespace {

// Beyond this many distinct values a column (names, say) stores arena references instead of
// codes, stops looking values up and only compares with the previous row, which still catches
// the rows of one person in a row.
constexpr std::size_t InternLimit = 4096;

} // namespace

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
    const std::uint32_t row = FRowCount++;
    for (TColumn& c : FColumns) {
        c.Nulls.EnsureCapacity((FRowCount + 63) / 64);
        c.Values.EnsureCapacity(FRowCount);
        std::uint64_t& word = c.Nulls.Ref(row >> 6);
        if ((row & 63) == 0)
            word = 0;
        word |= std::uint64_t(1) << (row & 63);
    }
    return row;
}

void TRecordStore::SetNull(std::uint32_t row, int column, bool null)
{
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

std::string_view TRecordStore::Text(std::uint32_t row, int column) const
{
    if (IsNull(row, column))
        return {};
    const TColumn& c = FColumns[size_t(column)];
    const auto stored = std::uint32_t(std::int32_t(c.Values.At(row)));
    return FArena.Get(c.Coded ? c.Dictionary[stored] : stored);
}

std::string_view TRecordStore::TextOfCode(int column, std::uint32_t code) const
{
    return FArena.Get(FColumns[size_t(column)].Dictionary[code]);
}

void TRecordStore::SetText(std::uint32_t row, int column, std::string_view value)
{
    TColumn& c = FColumns[size_t(column)];
    std::uint32_t stored;
    if (c.HasLast && c.LastValue == value) {
        stored = c.LastStored;
    } else if (auto found = c.Interned.find(value); found != c.Interned.end()) {
        stored = found->second;
    } else {
        if (c.Coded && c.Dictionary.size() >= InternLimit)
            StopCoding(c);
        const std::uint32_t ref = FArena.Add(value);
        if (c.Coded) {
            stored = std::uint32_t(c.Dictionary.size());
            c.Dictionary.push_back(ref);
            c.Interned.emplace(FArena.Get(ref), stored);
        } else {
            stored = ref;
            if (c.Interned.size() < InternLimit)
                c.Interned.emplace(FArena.Get(ref), ref);
        }
    }
    c.LastStored = stored;
    c.LastValue = FArena.Get(c.Coded ? c.Dictionary[stored] : stored);
    c.HasLast = true;
    c.Values.Set(row, std::int32_t(stored));
    SetNull(row, column, false);
}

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
    const std::size_t header = value.size() < 0x80 ? 1 : 4;
    const bool blockNeeded = FUsed + header + value.size() > BlockSize;
    // references hold 11 bits of block number; past that, values go to the large list
    if (value.size() + header > BlockSize / 4 || (blockNeeded && FBlocks.size() >= 2048)) {
        FLarge.emplace_back(value);
        return LargeFlag | std::uint32_t(FLarge.size() - 1);
    }
    if (blockNeeded) {
        FBlocks.push_back(std::make_unique<char[]>(BlockSize));
        FUsed = 0;
    }
    char* p = FBlocks.back().get() + FUsed;
    const std::uint32_t ref = std::uint32_t((FBlocks.size() - 1) << BlockShift) | FUsed;
    if (header == 1) {
        *p = char(value.size());
    } else {
        // big-endian with the top bit set, so that the first byte tells the header's size
        const std::uint32_t n = std::uint32_t(value.size()) | 0x80000000u;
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
    if (first < 0x80)
        return std::string_view(p + 1, first);
    const std::uint32_t n = (std::uint32_t(first & 0x7F) << 24) | (std::uint32_t(static_cast<unsigned char>(p[1])) << 16)
        | (std::uint32_t(static_cast<unsigned char>(p[2])) << 8) | std::uint32_t(static_cast<unsigned char>(p[3]));
    return std::string_view(p + 4, n);
}

std::size_t TRecordStore::TArena::Bytes() const
{
    std::size_t bytes = FBlocks.size() * std::size_t(BlockSize);
    for (const std::string& s : FLarge)
        bytes += s.capacity() + sizeof s;
    return bytes;
}

void TRecordStore::KeepEqual(std::vector<std::uint32_t>& rows, int column, std::int64_t value) const
{
    const TColumn& c = FColumns[size_t(column)];
    if (!TPackedInts::Fits(value, c.Values.Width())) {
        rows.clear(); // no stored value is that wide
        return;
    }
    Q_ASSERT(std::is_sorted(rows.begin(), rows.end()));
    const auto keep = [&](auto typed) {
        using T = decltype(typed);
        const T wanted = T(value);
        size_t kept = 0;
        if (rows.size() == FRowCount) {
            // every row (distinct and ascending, they are 0, 1, 2…): a block at a time, 64
            // null flags at once, each row written and kept or overwritten without a branch
            for (std::uint32_t base = 0; base < FRowCount; base += BlockSize) {
                const unsigned char* block = c.Values.Block(base);
                const std::uint32_t end = std::min(FRowCount, base + BlockSize);
                for (std::uint32_t word = base; word < end; word += 64) {
                    const std::uint64_t nulls = c.Nulls.At(word >> 6);
                    const std::uint32_t stop = std::min(end, word + 64);
                    for (std::uint32_t row = word; row < stop; ++row) {
                        T v;
                        std::memcpy(&v, block + sizeof(T) * (row - base), sizeof v);
                        rows[kept] = row;
                        kept += size_t(v == wanted) & size_t(~(nulls >> (row - word)) & 1);
                    }
                }
            }
            rows.resize(kept);
            return;
        }
        for (const std::uint32_t row : rows) {
            T v;
            std::memcpy(&v, c.Values.Block(row) + sizeof(T) * (row & (BlockSize - 1)), sizeof v);
            if (v == wanted && !((c.Nulls.At(row >> 6) >> (row & 63)) & 1))
                rows[kept++] = row;
        }
        rows.resize(kept);
    };
    switch (c.Values.Width()) {
    case 1: keep(std::int8_t()); break;
    case 2: keep(std::int16_t()); break;
    case 4: keep(std::int32_t()); break;
    default: keep(std::int64_t()); break;
    }
}
