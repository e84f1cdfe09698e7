/*
 * Reads and writes one field's value through its dataset and converts values exactly. Getters
 * fetch the current record's value from the dataset and convert it, mostly through ExactInteger; a
 * null reads as zero, false or empty text. Setters pass the raw value on to the dataset. Coerce
 * turns any input into the field's stored type or throws EDatabaseError. FormatFieldValue renders
 * stored values the way grids show them, with the French decimal comma and day-first dates.
 */
#include "platform/dataset/Field.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/sql/DatabaseError.h"
#include "platform/text/Win1252.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <limits>

namespace {

[[noreturn]] void Invalid(const TField& field, const QVariant& value)
{
    throw EDatabaseError(QStringLiteral("« %1 » n'est pas une valeur correcte pour le champ « %2 »")
                             .arg(FormatFieldValue(value), field.FieldName()));
}

// ULongLong is left out here because its values may exceed qint64; ExactInteger checks it
// separately.
bool IsIntegral(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// An exact integer from an integer, a TBcd without fraction, or a text of digits.
std::optional<qint64> ExactInteger(const QVariant& v)
{
    if (IsIntegral(v))
        return v.toLongLong();
    // Values above the largest qint64 are refused rather than wrapped.
    if (v.metaType().id() == QMetaType::ULongLong) {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    // A bool counts as 1 or 0, so true coerced to an Integer field gives 1.
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.metaType() == QMetaType::fromType<TBcd>()) {
        // A TBcd is an integer only when Rescaled(0) yields a value; otherwise there is no result.
        const auto whole = v.value<TBcd>().Rescaled(0);
        return whole ? std::optional<qint64>(whole->Units()) : std::nullopt;
    }
    if (v.metaType().id() == QMetaType::QString) {
        bool ok = false;
        // Surrounding blanks are ignored, but a decimal point or separator inside the text makes
        // the conversion fail.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

TField::TField(TClientDataSet* dataSet, const QString& fieldName, TFieldType type, int size, int precision)
    : FDataSet(dataSet), FFieldName(fieldName), FDataType(type), FSize(size), FPrecision(precision)
{
}

bool TField::IsNull() const
{
    return !Value().isValid();
}

QVariant TField::Value() const
{
    return FDataSet->CurrentFieldValue(*this);
}

qint32 TField::AsInteger() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    const auto n = ExactInteger(v);
    // Exact but out of range also throws: 3000000000 fits qint64 but not qint32.
    if (!n || *n < std::numeric_limits<qint32>::min() || *n > std::numeric_limits<qint32>::max())
        throw EDatabaseError(QStringLiteral("« %1 » n'est pas un nombre entier correct").arg(FormatFieldValue(v)));
    return qint32(*n);
}

qint64 TField::AsLargeInt() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    const auto n = ExactInteger(v);
    if (!n)
        throw EDatabaseError(QStringLiteral("« %1 » n'est pas un nombre entier correct").arg(FormatFieldValue(v)));
    return *n;
}

QString TField::AsString() const
{
    const QVariant v = Value();
    if (v.metaType() == QMetaType::fromType<TBcd>())
        return v.value<TBcd>().ToString(u',');
    if (v.metaType().id() == QMetaType::QByteArray)
        return Win1252::Decode(v.toByteArray());
    return v.toString();
}

TBcd TField::AsBCD() const
{
    const QVariant v = Value();
    // A null reads as zero, at the field's scale for an FMTBcd field and at scale 0 otherwise.
    if (!v.isValid())
        return TBcd(0, FDataType == TFieldType::FMTBcd ? FSize : 0);
    if (v.metaType() == QMetaType::fromType<TBcd>())
        return v.value<TBcd>();
    if (const auto n = ExactInteger(v))
        return TBcd(*n, 0);
    throw EDatabaseError(QStringLiteral("« %1 » n'est pas un nombre décimal correct").arg(FormatFieldValue(v)));
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    // A value that is not a bool goes through AsLargeInt, so the text 2 reads as true and the text
    // oui throws.
    return v.isValid() && (v.metaType().id() == QMetaType::Bool ? v.toBool() : AsLargeInt() != 0);
}

QString TField::DisplayText() const
{
    return FormatFieldValue(Value());
}

void TField::SetValue(const QVariant& value)
{
    FDataSet->SetCurrentFieldValue(*this, value);
}

void TField::SetAsString(const QString& text)
{
    SetValue(text);
}

void TField::SetAsInteger(qint32 value)
{
    SetValue(value);
}

void TField::SetAsBCD(const TBcd& value)
{
    SetValue(QVariant::fromValue(value));
}

void TField::Clear()
{
    SetValue(QVariant());
}

bool TField::CanIndex() const
{
    // large objects cannot carry an index
    return FDataType != TFieldType::Memo && FDataType != TFieldType::Blob;
}

QVariant TField::Coerce(const QVariant& value) const
{
    // A null in either sense clears the field rather than being converted.
    if (!value.isValid() || value.isNull())
        return {};
    switch (FDataType) {
    case TFieldType::Integer: {
        const auto n = ExactInteger(value);
        if (!n || *n < std::numeric_limits<qint32>::min() || *n > std::numeric_limits<qint32>::max())
            Invalid(*this, value);
        return qint32(*n);
    }
    case TFieldType::Largeint: {
        const auto n = ExactInteger(value);
        if (!n)
            Invalid(*this, value);
        return qlonglong(*n);
    }
    case TFieldType::Boolean:
        if (value.metaType().id() == QMetaType::Bool)
            return value;
        if (const auto n = ExactInteger(value))
            return *n != 0;
        // Invalid never returns, so control never falls into the FMTBcd case.
        Invalid(*this, value);
    case TFieldType::FMTBcd: {
        std::optional<TBcd> bcd;
        if (value.metaType() == QMetaType::fromType<TBcd>())
            bcd = value.value<TBcd>().Rescaled(FSize);
        else if (value.metaType().id() == QMetaType::QString)
            bcd = TBcd::Parse(value.toString(), FSize, FPrecision > 0 ? FPrecision : 18);
        else if (const auto n = ExactInteger(value))
            bcd = TBcd(*n, 0).Rescaled(FSize);
        // Precision minus Size is the number of digits allowed before the point: with precision 9
        // and size 2, 1234567,8 passes and 12345678 fails. A precision of 0 skips this check, and
        // Parse is then given 18.
        if (!bcd || (FPrecision > 0 && bcd->IntegerDigits() > FPrecision - FSize))
            Invalid(*this, value);
        return QVariant::fromValue(*bcd);
    }
    case TFieldType::Float: {
        bool ok = false;
        // A decimal becomes text with a point first; any other input is read as text with its
        // comma turned into a point, so 3,5 and 3.5 both give 3.5.
        const double d = value.metaType() == QMetaType::fromType<TBcd>() ? value.value<TBcd>().ToString(u'.').toDouble(&ok)
                                                                          : QString(value.toString()).replace(u',', u'.').toDouble(&ok);
        if (!ok)
            Invalid(*this, value);
        return d;
    }
    case TFieldType::String:
    case TFieldType::Memo: {
        const QString text = value.metaType() == QMetaType::fromType<TBcd>() ? value.value<TBcd>().ToString(u',') : value.toString();
        // Every character must be encodable in Windows-1252; the length limit applies only to
        // String fields with a positive Size.
        if (!Win1252::CanEncode(text))
            throw EDatabaseError(QStringLiteral("Le champ « %1 » ne peut pas contenir certains caractères de « %2 »").arg(FFieldName, text));
        if (FDataType == TFieldType::String && FSize > 0 && text.size() > FSize)
            throw EDatabaseError(QStringLiteral("Le champ « %1 » est limité à %2 caractères").arg(FFieldName).arg(FSize));
        return text;
    }
    case TFieldType::Date: {
        // Dates and times rely on QVariant's conversion; a value it cannot convert gives an
        // invalid result and is refused.
        const QDate d = value.toDate();
        if (!d.isValid())
            Invalid(*this, value);
        return d;
    }
    case TFieldType::Time: {
        const QTime t = value.toTime();
        if (!t.isValid())
            Invalid(*this, value);
        return t;
    }
    case TFieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            Invalid(*this, value);
        return dt;
    }
    case TFieldType::Blob:
        // A blob takes any value as bytes, without a check.
        return value.toByteArray();
    }
    // Reached only for a type value outside the enumerators listed.
    Invalid(*this, value);
}

QString FormatFieldValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<TBcd>())
        return value.value<TBcd>().ToString(u',');
    switch (value.metaType().id()) {
    case QMetaType::Double:
        // Up to 15 significant digits with a comma for the point: 0.1 shows 0,1.
        return QString::number(value.toDouble(), 'g', 15).replace(u'.', u',');
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Vrai") : QStringLiteral("Faux");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case QMetaType::QByteArray:
        return Win1252::Decode(value.toByteArray());
    default:
        return value.toString();
    }
}
