#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

/// An exact decimal: an integer count of units of 10^-Scale. Amounts travel as TBcd from the
/// database to the grid and back; nothing converts them through floating point.
class TBcd {
public:
    static constexpr int MaxScale = 18;

    constexpr TBcd() = default;
    constexpr TBcd(std::int64_t units, int scale) : FUnits(units), FScale(scale) {}

    constexpr std::int64_t Units() const { return FUnits; }
    constexpr int Scale() const { return FScale; }

    /// Reads a French or plain decimal: optional sign, digits, ',' or '.' then at most `scale`
    /// decimals, blanks allowed between groups of digits. Nothing else, and no more than
    /// `precision - scale` integer digits: such text is no amount (std::nullopt), never rounded.
    static std::optional<TBcd> Parse(QStringView text, int scale, int precision);
    /// The same value with another scale; std::nullopt when digits would be lost or the
    /// result does not fit in 64 bits.
    std::optional<TBcd> Rescaled(int scale) const;
    /// All `Scale` decimals, with the given decimal separator and no grouping: "-1234,50".
    QString ToString(QChar decimalSeparator = u',') const;
    /// Number of digits before the separator (0 for values below 1).
    int IntegerDigits() const;

    friend bool operator==(const TBcd& a, const TBcd& b) { return Compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const TBcd& a, const TBcd& b)
    {
        const int c = Compare(a, b);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }

private:
    static int Compare(const TBcd& a, const TBcd& b);

    std::int64_t FUnits = 0;
    int FScale = 0;
};

/// An exact sum of decimals of one scale, in 128 bits: a million amounts at the extremes of a
/// NUMERIC(18) column still fit a billion times over, so it never overflows.
class TBcdSum {
public:
    explicit TBcdSum(int scale = 2) : FScale(scale) {}

    int Scale() const { return FScale; }
    /// Adds or takes away a value of the sum's scale or a smaller one (an amount of another
    /// scale is a programming error and throws std::invalid_argument).
    void Add(const TBcd& value) { FUnits += Units(value); }
    void Subtract(const TBcd& value) { FUnits -= Units(value); }
    TBcdSum& operator+=(const TBcdSum& other);
    TBcdSum& operator-=(const TBcdSum& other);
    friend bool operator==(const TBcdSum& a, const TBcdSum& b) { return a.FScale == b.FScale && a.FUnits == b.FUnits; }

    /// All `Scale` decimals after `decimalSeparator`; with a `groupSeparator`, the integer
    /// digits in groups of three as a French reader expects money ("1 234 567,89").
    QString ToString(QChar decimalSeparator = u',', QChar groupSeparator = QChar()) const;

private:
    __int128 Units(const TBcd& value) const;

    __int128 FUnits = 0;
    int FScale;
};

Q_DECLARE_METATYPE(TBcd)
