#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

/// The rows of a client dataset, stored by column: fixed-width values in blocks, text as
/// references into a byte arena in which equal values are kept once. A site may load hundreds
/// of thousands of wallets; a wallet costs about sixty bytes here. Rows are never moved or
/// freed while the store lives: the dataset hides deleted rows instead.
class TRecordStore {
public:
    enum class TColumnKind : std::uint8_t { Int32, Int64, Text };

    void Reset(const std::vector<TColumnKind>& kinds);
    std::uint32_t RowCount() const { return FRowCount; }
    int ColumnCount() const { return int(FColumns.size()); }
    TColumnKind Kind(int column) const { return FColumns[size_t(column)].Kind; }

    /// A new row whose values are all null.
    std::uint32_t AppendRow();

    bool IsNull(std::uint32_t row, int column) const
    {
        const TColumn& c = FColumns[size_t(column)];
        return (c.Nulls.At(row >> 6) >> (row & 63)) & 1;
    }
    void SetNull(std::uint32_t row, int column, bool null);

    std::int32_t Int32(std::uint32_t row, int column) const { return FColumns[size_t(column)].Ints.At(row); }
    std::int64_t Int64(std::uint32_t row, int column) const { return FColumns[size_t(column)].Longs.At(row); }
    std::string_view Text(std::uint32_t row, int column) const;

    /// Setters also clear the null flag.
    void SetInt32(std::uint32_t row, int column, std::int32_t value);
    void SetInt64(std::uint32_t row, int column, std::int64_t value);
    void SetText(std::uint32_t row, int column, std::string_view value);

    /// Bytes held, for the benchmarks.
    std::size_t MemoryUsed() const;

private:
    template <typename T>
    class TBlocks {
    public:
        static constexpr unsigned Shift = 12;
        static constexpr std::uint32_t BlockSize = 1u << Shift;
        T At(std::uint32_t i) const { return FBlocks[i >> Shift][i & (BlockSize - 1)]; }
        T& Ref(std::uint32_t i) { return FBlocks[i >> Shift][i & (BlockSize - 1)]; }
        void EnsureCapacity(std::uint32_t count)
        {
            while (std::size_t(FBlocks.size()) << Shift < count)
                FBlocks.push_back(std::make_unique<T[]>(BlockSize));
        }
        std::size_t Bytes() const { return FBlocks.size() * BlockSize * sizeof(T) + FBlocks.capacity() * sizeof(void*); }
        void Clear() { FBlocks.clear(); }

    private:
        std::vector<std::unique_ptr<T[]>> FBlocks;
    };

    class TArena {
    public:
        /// Reference of a copy of `value`.
        std::uint32_t Add(std::string_view value);
        std::string_view Get(std::uint32_t ref) const;
        std::size_t Bytes() const;

    private:
        static constexpr unsigned BlockShift = 20;
        static constexpr std::uint32_t BlockSize = 1u << BlockShift;
        static constexpr std::uint32_t LargeFlag = 0x80000000u;
        std::vector<std::unique_ptr<char[]>> FBlocks;
        std::uint32_t FUsed = BlockSize; // of the last block
        std::vector<std::string> FLarge;
    };

    struct TColumn {
        TColumnKind Kind;
        TBlocks<std::uint64_t> Nulls;
        TBlocks<std::int32_t> Ints;    // Int32, and text references
        TBlocks<std::int64_t> Longs;
        // text: equal values share one copy
        std::unordered_map<std::string_view, std::uint32_t> Interned;
        std::uint32_t LastRef = 0;
        std::string_view LastValue;
        bool HasLast = false;
    };

    std::vector<TColumn> FColumns;
    TArena FArena;
    std::uint32_t FRowCount = 0;
};
