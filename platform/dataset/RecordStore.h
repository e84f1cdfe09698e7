#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

/// The rows of a client dataset, stored by column: integers in blocks, each column as narrow
/// as its widest value so far, text as codes of the column's distinct values, kept once in a
/// byte arena. A site may load hundreds of thousands of wallets; a wallet costs about 25
/// bytes here. Rows are never moved or freed while the store lives: the dataset hides deleted
/// rows instead.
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

    std::int32_t Int32(std::uint32_t row, int column) const { return std::int32_t(FColumns[size_t(column)].Values.At(row)); }
    std::int64_t Int64(std::uint32_t row, int column) const { return FColumns[size_t(column)].Values.At(row); }
    /// Empty for a null value.
    std::string_view Text(std::uint32_t row, int column) const;
    /// Whether a text column keeps its values as codes of its distinct values: then a non-null
    /// row's value is TextOfCode(column, TextCode(row, column)), and a code stands for one
    /// value, so that work on a value can be done once per code (an export converts each name
    /// once, not once per wallet).
    bool IsCoded(int column) const { return FColumns[size_t(column)].Coded; }
    std::uint32_t CodeCount(int column) const { return std::uint32_t(FColumns[size_t(column)].Dictionary.size()); }
    std::uint32_t TextCode(std::uint32_t row, int column) const { return std::uint32_t(std::int32_t(FColumns[size_t(column)].Values.At(row))); }
    std::string_view TextOfCode(int column, std::uint32_t code) const;

    /// Setters also clear the null flag.
    void SetInt32(std::uint32_t row, int column, std::int32_t value);
    void SetInt64(std::uint32_t row, int column, std::int64_t value);
    void SetText(std::uint32_t row, int column, std::string_view value);

    /// Keeps, in their order, the rows of `rows` (distinct, ascending, as a view hands them
    /// before it orders them) whose integer in `column` is not null and equals `value`: the
    /// filters' most common test, in one pass at the column's width.
    void KeepEqual(std::vector<std::uint32_t>& rows, int column, std::int64_t value) const;

    /// Bytes held, for the benchmarks.
    std::size_t MemoryUsed() const;

private:
    static constexpr unsigned Shift = 12;
    static constexpr std::uint32_t BlockSize = 1u << Shift;

    template <typename T>
    class TBlocks {
    public:
        T At(std::uint32_t i) const { return FBlocks[i >> Shift][i & (BlockSize - 1)]; }
        T& Ref(std::uint32_t i) { return FBlocks[i >> Shift][i & (BlockSize - 1)]; }
        void EnsureCapacity(std::uint32_t count)
        {
            while (std::size_t(FBlocks.size()) << Shift < count)
                FBlocks.push_back(std::make_unique<T[]>(BlockSize));
        }
        std::size_t Bytes() const { return FBlocks.size() * BlockSize * sizeof(T) + FBlocks.capacity() * sizeof(void*); }

    private:
        std::vector<std::unique_ptr<T[]>> FBlocks;
    };

    /// Signed integers in blocks of 1, 2, 4 or 8 bytes a value: the width of the widest value
    /// stored so far; a wider value rewrites the blocks once.
    class TPackedInts {
    public:
        std::int64_t At(std::uint32_t i) const { return Read(FBlocks[i >> Shift].get(), i & (BlockSize - 1), FWidth); }
        void Set(std::uint32_t i, std::int64_t value)
        {
            if (!Fits(value, FWidth))
                Widen(value);
            Write(FBlocks[i >> Shift].get(), i & (BlockSize - 1), FWidth, value);
        }
        void EnsureCapacity(std::uint32_t count)
        {
            while (std::size_t(FBlocks.size()) << Shift < count)
                FBlocks.push_back(std::make_unique<unsigned char[]>(BlockSize * FWidth));
        }
        std::size_t Bytes() const { return FBlocks.size() * BlockSize * FWidth + FBlocks.capacity() * sizeof(void*); }
        unsigned Width() const { return FWidth; }
        /// The values' block of row `i`, as an array of the column's width.
        const unsigned char* Block(std::uint32_t i) const { return FBlocks[i >> Shift].get(); }
        static bool Fits(std::int64_t value, unsigned width)
        {
            switch (width) {
            case 1: return value == std::int8_t(value);
            case 2: return value == std::int16_t(value);
            case 4: return value == std::int32_t(value);
            default: return true;
            }
        }

    private:
        static std::int64_t Read(const unsigned char* block, std::uint32_t j, unsigned width)
        {
            switch (width) {
            case 1: return std::int8_t(block[j]);
            case 2: return Load<std::int16_t>(block + 2 * j);
            case 4: return Load<std::int32_t>(block + 4 * j);
            default: return Load<std::int64_t>(block + 8 * j);
            }
        }
        static void Write(unsigned char* block, std::uint32_t j, unsigned width, std::int64_t value)
        {
            switch (width) {
            case 1: block[j] = static_cast<unsigned char>(value); break;
            case 2: Store(block + 2 * j, std::int16_t(value)); break;
            case 4: Store(block + 4 * j, std::int32_t(value)); break;
            default: Store(block + 8 * j, value); break;
            }
        }
        template <typename T>
        static T Load(const unsigned char* p)
        {
            T v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        template <typename T>
        static void Store(unsigned char* p, T v)
        {
            std::memcpy(p, &v, sizeof v);
        }
        void Widen(std::int64_t value);

        std::vector<std::unique_ptr<unsigned char[]>> FBlocks;
        unsigned FWidth = 1;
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
        // integers; for text, the code of the value in Dictionary, or once the column has too
        // many distinct values for codes to pay, the value's arena reference
        TPackedInts Values;
        bool Coded = true;
        std::vector<std::uint32_t> Dictionary; // code -> arena reference
        // value -> code while coded, then value -> arena reference
        std::unordered_map<std::string_view, std::uint32_t> Interned;
        std::uint32_t LastStored = 0;
        std::string_view LastValue;
        bool HasLast = false;
    };
    void StopCoding(TColumn& column);

    std::vector<TColumn> FColumns;
    TArena FArena;
    std::uint32_t FRowCount = 0;
};
