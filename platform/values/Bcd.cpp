/*
 * Fixed-point decimals as a signed 64-bit count of units of 10^-scale. Parse reads French or point
 * notation into units, Rescaled moves between scales only when no digit is lost, Compare widens
 * the smaller scale, and ToString prints the units with the separator inserted. TBcdSum
 * accumulates values in 128 bits at one scale, so long totals cannot overflow.
 */
#include "platform/values/Bcd.h"

#include <QChar>
#include <QVarLengthArray>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::int64_t Pow10(int n)
{
    std::int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

bool IsBlank(QChar c)
{
    // blank, no-break space and narrow no-break space, the French group separators
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F);
}

} // namespace

std::optional<TBcd> TBcd::Parse(QStringView text, int scale, int precision)
{
    // Precision at most 18 keeps every accepted value within 64 bits.
    if (scale < 0 || scale > MaxScale || precision <= 0 || precision > 18 || precision < scale)
        return std::nullopt;
    const QStringView s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    std::int64_t integer = 0;
    int integerDigits = 0;
    int significant = 0;
    bool lastWasBlank = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c >= u'0' && c <= u'9') {
            // Leading zeros are not significant, so "007" counts one digit against precision -
            // scale.
            if (significant > 0 || c != u'0')
                ++significant;
            if (significant > precision - scale)
                return std::nullopt;
            integer = integer * 10 + (c.unicode() - u'0');
            ++integerDigits;
            lastWasBlank = false;
        } else if (IsBlank(c) && integerDigits > 0 && !lastWasBlank) {
            lastWasBlank = true;
        } else {
            break;
        }
    }
    if (lastWasBlank)
        return std::nullopt;
    std::int64_t fraction = 0;
    int decimals = 0;
    if (i < s.size() && (s[i] == u',' || s[i] == u'.')) {
        ++i;
        for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
            if (++decimals > scale)
                return std::nullopt;
            fraction = fraction * 10 + (s[i].unicode() - u'0');
        }
        // "5," and ",5" are accepted; a lone sign or separator is refused.
        if (decimals == 0 && integerDigits == 0)
            return std::nullopt;
    } else if (integerDigits == 0) {
        return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    // Example "1 234,5" at scale 2: integer 1234, fraction 5 with one decimal, giving 1234*100 +
    // 5*10 = 123450 units.
    const std::int64_t units = integer * Pow10(scale) + fraction * Pow10(scale - decimals);
    return TBcd(negative ? -units : units, scale);
}

std::optional<TBcd> TBcd::Rescaled(int scale) const
{
    if (scale < 0 || scale > MaxScale)
        return std::nullopt;
    if (scale == FScale)
        return *this;
    // Lowering the scale must drop only zeros: 1250 units at scale 2 gives 125 at scale 1 but
    // fails at scale 0, since 1250 % 100 = 50.
    if (scale < FScale) {
        const std::int64_t f = Pow10(FScale - scale);
        if (FUnits % f != 0)
            return std::nullopt;
        return TBcd(FUnits / f, scale);
    }
    std::int64_t r = 0;
    if (__builtin_mul_overflow(FUnits, Pow10(scale - FScale), &r))
        return std::nullopt;
    return TBcd(r, scale);
}

QString TBcd::ToString(QChar decimalSeparator) const
{
    // unsigned arithmetic so that the most negative value prints too
    const bool negative = FUnits < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(FUnits) : std::uint64_t(FUnits);
    QString digits = QString::number(magnitude);
    // Pads so at least one digit precedes the separator: 5 units at scale 3 becomes "0005", then
    // "0.005".
    if (digits.size() <= FScale)
        digits.prepend(QString(FScale - digits.size() + 1, u'0'));
    if (FScale > 0)
        digits.insert(digits.size() - FScale, decimalSeparator);
    if (negative)
        digits.prepend(u'-');
    return digits;
}

// Values below one have no integer digits and give 0.
int TBcd::IntegerDigits() const
{
    std::uint64_t m = FUnits < 0 ? std::uint64_t(0) - std::uint64_t(FUnits) : std::uint64_t(FUnits);
    for (int i = 0; i < FScale; ++i)
        m /= 10;
    int n = 0;
    while (m > 0) {
        ++n;
        m /= 10;
    }
    return n;
}

int TBcd::Compare(const TBcd& a, const TBcd& b)
{
    if (a.FScale == b.FScale)
        return a.FUnits < b.FUnits ? -1 : a.FUnits > b.FUnits ? 1 : 0;
    // bring both to the larger scale; on overflow the value with the larger magnitude wins
    const bool aSmaller = a.FScale < b.FScale;
    const TBcd& small = aSmaller ? a : b;
    const TBcd& large = aSmaller ? b : a;
    const auto widened = small.Rescaled(large.FScale);
    int c;
    if (widened)
        c = widened->FUnits < large.FUnits ? -1 : widened->FUnits > large.FUnits ? 1 : 0;
    else
        c = small.FUnits < 0 ? -1 : 1;
    return aSmaller ? c : -c;
}

// Values of a smaller scale are multiplied up to the sum's scale; a larger scale is refused
// because digits would be lost.
__int128 TBcdSum::Units(const TBcd& value) const
{
    if (value.Scale() > FScale)
        throw std::invalid_argument("TBcdSum: a value of a larger scale");
    return __int128(value.Units()) * Pow10(FScale - value.Scale());
}

TBcdSum& TBcdSum::operator+=(const TBcdSum& other)
{
    if (other.FScale != FScale)
        throw std::invalid_argument("TBcdSum: sums of different scales");
    FUnits += other.FUnits;
    return *this;
}

TBcdSum& TBcdSum::operator-=(const TBcdSum& other)
{
    if (other.FScale != FScale)
        throw std::invalid_argument("TBcdSum: sums of different scales");
    FUnits -= other.FUnits;
    return *this;
}

QString TBcdSum::ToString(QChar decimalSeparator, QChar groupSeparator) const
{
    // written from the last digit back into a buffer that holds the longest sum: the totals are
    // written again at every correction
    const bool negative = FUnits < 0;
    unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(FUnits)
                                           : static_cast<unsigned __int128>(FUnits);
    // 39 digits at most, their groups, the decimals, the separator and the sign
    QVarLengthArray<char16_t, 96> buffer(qsizetype(39 + 13 + std::max(FScale, 0) + 2));
    char16_t* end = buffer.data() + buffer.size();
    char16_t* at = end;
    int written = 0;
    const auto next = [&] {
        // the common magnitudes divide in 64 bits
        if (magnitude <= std::numeric_limits<std::uint64_t>::max()) {
            const auto small = static_cast<std::uint64_t>(magnitude);
            magnitude = small / 10;
            return int(small % 10);
        }
        const int digit = int(magnitude % 10);
        magnitude /= 10;
        return digit;
    };
    for (; written < FScale; ++written)
        *--at = char16_t(u'0' + next());
    if (FScale > 0)
        *--at = decimalSeparator.unicode();
    int integerDigits = 0;
    // The do-while writes at least one integer digit, so zero prints "0" and 5 units at scale 2
    // print "0,05". Example: 1234567 units at scale 2 with a blank group separator give "12
    // 345,67"; a null separator writes no groups.
    do {
        if (integerDigits > 0 && integerDigits % 3 == 0 && !groupSeparator.isNull())
            *--at = groupSeparator.unicode();
        *--at = char16_t(u'0' + next());
        ++integerDigits;
    } while (magnitude > 0);
    if (negative)
        *--at = u'-';
    return QString(reinterpret_cast<const QChar*>(at), qsizetype(end - at));
}
