/*
 * Reads and writes single field values in a record store, converting between QVariant and the
 * store's integers and bytes. Writing goes through StoredForm, the same conversion that
 * comparisons apply to literals, so a written value and a compared literal take one form. Reading
 * undoes that form according to the field type.
 */
#include "platform/dataset/FieldValues.h"

#include "platform/dataset/KeyComparator.h"
#include "platform/text/Win1252.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <bit>

QVariant ReadFieldValue(const TRecordStore& store, std::uint32_t row, int column, TFieldType type, int size)
{
    // A null cell reads as an invalid QVariant, whatever the type.
    if (store.IsNull(row, column))
        return {};
    switch (type) {
    case TFieldType::Integer: return store.Int32(row, column);
    case TFieldType::Boolean: return store.Int32(row, column) != 0;
    case TFieldType::Date: return QDate::fromJulianDay(store.Int32(row, column));
    case TFieldType::Time: return QTime::fromMSecsSinceStartOfDay(store.Int32(row, column));
    case TFieldType::Largeint: return qlonglong(store.Int64(row, column));
    case TFieldType::FMTBcd: return QVariant::fromValue(TBcd(store.Int64(row, column), size));
    case TFieldType::Float: return std::bit_cast<double>(store.Int64(row, column));
    case TFieldType::DateTime: {
        // The stored milliseconds are read as UTC and only the date and time are kept, so the
        // wall-clock value that StoredForm wrote comes back unchanged, with no time zone applied.
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(store.Int64(row, column), Qt::UTC);
        return QDateTime(utc.date(), utc.time());
    }
    case TFieldType::String:
    case TFieldType::Memo: return Win1252::Decode(store.Text(row, column));
    // Any other type, Blob for one, comes back as its raw bytes.
    default: {
        const std::string_view bytes = store.Text(row, column);
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    }
}

void WriteFieldValue(TRecordStore& store, std::uint32_t row, int column, TFieldType type, const QVariant& value)
{
    const TKeyValue stored = StoredForm(type, value);
    if (stored.Null) {
        store.SetNull(row, column, true);
        return;
    }
    // The setter is chosen by the column's kind, not the field's type. A Float goes into an Int64
    // column as the bits of its double, and an Int32 column takes the low 32 bits of the integer.
    switch (store.Kind(column)) {
    case TRecordStore::TColumnKind::Int32: store.SetInt32(row, column, std::int32_t(stored.Integer)); break;
    case TRecordStore::TColumnKind::Int64:
        store.SetInt64(row, column, type == TFieldType::Float ? std::bit_cast<std::int64_t>(stored.Float) : stored.Integer);
        break;
    case TRecordStore::TColumnKind::Text: store.SetText(row, column, stored.Bytes); break;
    }
}
