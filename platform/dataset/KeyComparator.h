#pragma once

#include "platform/dataset/Field.h"
#include "platform/dataset/RecordStore.h"

#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

/// How the stored values of a field are ordered.
enum class TKeyType : std::uint8_t {
    Integer, ///< integers, decimals in units, booleans, dates, times, timestamps
    Float,   ///< doubles kept as their bits
    Text,    ///< 8-bit text in the suite's collation
    Bytes,   ///< raw bytes in byte order
};

TKeyType KeyTypeOf(TFieldType type);

/// One part of a key: a field of the store and the way its values are ordered.
struct TKeyPart {
    int Field = 0;
    TKeyType Type = TKeyType::Integer;
    bool Descending = false;
    /// Text compared without regard to case.
    bool CaseInsensitive = false;
};

/// A value to compare stored values with, in the form the store keeps it.
struct TKeyValue {
    bool Null = true;
    std::int64_t Integer = 0;
    /// A decimal with more digits than its field: it lies between Integer and the next unit.
    bool AboveInteger = false;
    double Float = 0;
    std::string Bytes;
};

/// A value of a field of type `type` (already converted by the field) in the store's form.
TKeyValue StoredForm(TFieldType type, const QVariant& value);

/// The one comparison of stored values that indexes, Locate and filters share: a null comes
/// before any value, integers and decimals compare as stored, text in the suite's collation.
class TKeyComparator {
public:
    TKeyComparator(const TRecordStore& store, std::vector<TKeyPart> parts);

    /// -1, 0 or 1: row `a` against row `b`, part after part, each in its direction.
    int Compare(std::uint32_t a, std::uint32_t b) const { return CompareFrom(0, a, b); }
    /// Orders `rows` by the key; rows of equal keys keep their order.
    void Sort(std::vector<std::uint32_t>& rows) const;

    /// -1, 0 or 1: the value of `part` in `row` against `value`, upwards whatever the part's
    /// direction.
    static int CompareValue(const TRecordStore& store, const TKeyPart& part, std::uint32_t row, const TKeyValue& value);
    /// Whether the value of `part` in `row` is `value` (null only equals null); text may be
    /// a prefix. Text compares without regard to case when the part says so, else byte for
    /// byte.
    static bool Matches(const TRecordStore& store, const TKeyPart& part, std::uint32_t row, const TKeyValue& value, bool prefix);

private:
    int CompareFrom(size_t first, std::uint32_t a, std::uint32_t b) const;

    const TRecordStore& FStore;
    std::vector<TKeyPart> FParts;
};
