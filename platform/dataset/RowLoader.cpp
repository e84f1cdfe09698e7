/*
 * Reads a query's result into a record store. Bind pairs each field with a result column: it makes
 * one field per column when no fields were given, and otherwise matches the given fields by name
 * and checks their types. Load then sets up one store column per field, picks one decoding step
 * per field, and fetches row by row, writing each non-null value into a fresh all-null row. A
 * shared counter tracks fetch progress, and an optional flag cancels the fetch between rows.
 */
#include "platform/dataset/RowLoader.h"

#include "platform/sql/DatabaseError.h"
#include "platform/sql/Statement.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <bit>
#include <limits>

namespace {

using TKind = TRecordStore::TColumnKind;

TKind StoreKind(TFieldType type)
{
    // Dates, times and booleans fit in 32 bits; large integers, decimals, doubles (as bit
    // patterns) and timestamps take 64. Any type not listed, such as String, Memo or Blob, is kept
    // as text.
    switch (type) {
    case TFieldType::Integer:
    case TFieldType::Boolean:
    case TFieldType::Date:
    case TFieldType::Time:
        return TKind::Int32;
    case TFieldType::Largeint:
    case TFieldType::FMTBcd:
    case TFieldType::Float:
    case TFieldType::DateTime:
        return TKind::Int64;
    default:
        return TKind::Text;
    }
}

QString ColumnKindName(TSqlKind kind)
{
    // Names a SQL kind in the language of the error messages, for Bind's type-mismatch error.
    switch (kind) {
    case TSqlKind::Integer: return QStringLiteral("entier");
    case TSqlKind::Largeint: return QStringLiteral("grand entier");
    case TSqlKind::Decimal: return QStringLiteral("décimal");
    case TSqlKind::Float: return QStringLiteral("réel");
    case TSqlKind::Text: return QStringLiteral("texte");
    case TSqlKind::Date: return QStringLiteral("date");
    case TSqlKind::Time: return QStringLiteral("heure");
    case TSqlKind::Timestamp: return QStringLiteral("date et heure");
    case TSqlKind::Boolean: return QStringLiteral("booléen");
    case TSqlKind::Memo: return QStringLiteral("mémo");
    case TSqlKind::Blob: return QStringLiteral("blob");
    default: return QStringLiteral("inconnu");
    }
}

bool Accepts(TFieldType field, TSqlKind column)
{
    // Integer and Largeint fields take either integer kind. A decimal field also takes integer and
    // float columns, a String field takes only Text, and a Memo field also takes plain text.
    switch (field) {
    case TFieldType::Integer:
    case TFieldType::Largeint:
        return column == TSqlKind::Integer || column == TSqlKind::Largeint;
    case TFieldType::FMTBcd:
        return column == TSqlKind::Integer || column == TSqlKind::Largeint || column == TSqlKind::Decimal || column == TSqlKind::Float;
    case TFieldType::Float:
        return column == TSqlKind::Float;
    case TFieldType::String:
        return column == TSqlKind::Text;
    case TFieldType::Memo:
        return column == TSqlKind::Memo || column == TSqlKind::Text;
    case TFieldType::Blob:
        return column == TSqlKind::Blob || column == TSqlKind::Memo;
    case TFieldType::Boolean:
        return column == TSqlKind::Boolean;
    case TFieldType::Date:
        return column == TSqlKind::Date;
    case TFieldType::Time:
        return column == TSqlKind::Time;
    case TFieldType::DateTime:
        return column == TSqlKind::Timestamp;
    default:
        return false;
    }
}

struct TMadeField {
    TFieldType Type;
    int Size;
    int Precision;
};

TMadeField FieldFor(const TSqlColumn& c)
{
    switch (c.Kind) {
    case TSqlKind::Integer: return {TFieldType::Integer, 0, 0};
    case TSqlKind::Largeint: return {TFieldType::Largeint, 0, 0};
    // Precision follows the column length: a length of 2 or less gives 4 digits, 3 or 4 gives 9,
    // and anything longer gives 18. Size carries the scale.
    case TSqlKind::Decimal: return {TFieldType::FMTBcd, c.Scale, c.Length <= 2 ? 4 : c.Length <= 4 ? 9 : 18};
    case TSqlKind::Float: return {TFieldType::Float, 0, 0};
    case TSqlKind::Text: return {TFieldType::String, int(c.Length), 0};
    case TSqlKind::Date: return {TFieldType::Date, 0, 0};
    case TSqlKind::Time: return {TFieldType::Time, 0, 0};
    case TSqlKind::Timestamp: return {TFieldType::DateTime, 0, 0};
    case TSqlKind::Boolean: return {TFieldType::Boolean, 0, 0};
    case TSqlKind::Memo: return {TFieldType::Memo, 0, 0};
    case TSqlKind::Blob: return {TFieldType::Blob, 0, 0};
    default:
        // An unknown column kind stops the binding, so no field of undefined type is made.
        throw EDatabaseError(QStringLiteral("La colonne « %1 » est d'un type que ce programme ne sait pas lire").arg(c.Name));
    }
}

} // namespace

TRowLoader::TRowLoader(std::vector<TFieldDef> fields) : FFields(std::move(fields)) {}

std::vector<int> TRowLoader::Bind(TStatement& statement)
{
    std::vector<int> columns;
    // One field is made per column, in column order, and FMadeFields records that the fields came
    // from the query.
    if (FFields.empty()) {
        FMadeFields = true;
        const auto taken = [&](const QString& name) {
            return std::any_of(FFields.begin(), FFields.end(), [&](const TFieldDef& f) { return f.Name.compare(name, Qt::CaseInsensitive) == 0; });
        };
        for (int c = 0; c < statement.ColumnCount(); ++c) {
            const TSqlColumn& column = statement.Column(c);
            const TMadeField made = FieldFor(column);
            // a second column of the same name gets a suffix, so that both stay reachable
            QString name = column.Name;
            // Names are compared case-insensitively: a column named NOM after one named nom
            // becomes NOM_1, and a third becomes NOM_2.
            for (int n = 1; taken(name); ++n)
                name = column.Name + u'_' + QString::number(n);
            FFields.push_back({name, made.Type, made.Size, made.Precision, column.Relation, column.Field, false});
            columns.push_back(c);
        }
        return columns;
    }
    for (TFieldDef& field : FFields) {
        int found = -1;
        // The first column whose name matches case-insensitively wins, so later duplicates are
        // never bound.
        for (int c = 0; c < statement.ColumnCount() && found < 0; ++c)
            if (statement.Column(c).Name.compare(field.Name, Qt::CaseInsensitive) == 0)
                found = c;
        if (found < 0)
            throw EDatabaseError(QStringLiteral("Champ « %1 » introuvable dans le résultat de la requête").arg(field.Name));
        const TSqlColumn& column = statement.Column(found);
        if (!Accepts(field.Type, column.Kind))
            throw EDatabaseError(QStringLiteral("Le champ « %1 » ne peut pas recevoir une colonne de type %2")
                                     .arg(field.Name, ColumnKindName(column.Kind)));
        // This records that the value came from a float column, whichever field type took it.
        field.InexactOrigin = column.Kind == TSqlKind::Float;
        if (field.Type == TFieldType::FMTBcd)
            statement.CoerceToDecimal(found, field.Size);
        field.OriginTable = statement.Column(found).Relation;
        field.OriginColumn = statement.Column(found).Field;
        columns.push_back(found);
    }
    // Entry f is the result column of field f, the mapping Load's decoders use.
    return columns;
}

void TRowLoader::Load(TStatement& statement, const std::atomic<bool>* stop)
{
    // Bind runs first because it may create the fields, and the store's columns follow the field
    // list.
    const std::vector<int> columns = Bind(statement);
    std::vector<TKind> kinds;
    for (const TFieldDef& field : FFields)
        kinds.push_back(StoreKind(field.Type));
    FStore.Reset(kinds);

    enum class TOp { Int32, Int64, Int32Checked, Text, Blob, Bool, Date, Time, Timestamp, Float };
    struct TDecoder {
        int Column;
        int Field;
        TOp Op;
    };
    std::vector<TDecoder> decoders;
    for (size_t f = 0; f < FFields.size(); ++f) {
        const TSqlColumn& c = statement.Column(columns[f]);
        TOp op;
        switch (FFields[f].Type) {
        // A 32-bit field fed by a 64-bit column has each of its values range-checked.
        case TFieldType::Integer: op = c.Kind == TSqlKind::Largeint ? TOp::Int32Checked : TOp::Int32; break;
        case TFieldType::Largeint:
        case TFieldType::FMTBcd: op = TOp::Int64; break;
        case TFieldType::Boolean: op = TOp::Bool; break;
        case TFieldType::Date: op = TOp::Date; break;
        case TFieldType::Time: op = TOp::Time; break;
        case TFieldType::DateTime: op = TOp::Timestamp; break;
        case TFieldType::Float: op = TOp::Float; break;
        // Text-kind fields read memo and blob columns as blob bytes, and any other column as text.
        default: op = c.Kind == TSqlKind::Memo || c.Kind == TSqlKind::Blob ? TOp::Blob : TOp::Text; break;
        }
        decoders.push_back({columns[f], int(f), op});
    }

    statement.Open();
    while (statement.Fetch()) {
        // Cancellation is checked once per fetched row. The throw leaves the rows read so far in
        // the store, and the progress count at its last published value.
        if (stop && stop->load(std::memory_order_relaxed))
            throw EFirebirdError::Cancelled(QStringLiteral("fetch"));
        const std::uint32_t row = FStore.AppendRow();
        // Progress is published at rows 0, 1024, 2048 and so on, with a relaxed store: only the
        // count itself is published.
        if ((row & 1023) == 0)
            FFetched.store(row, std::memory_order_relaxed);
        for (const TDecoder& d : decoders) {
            // A null column is skipped, which leaves the value null, since AppendRow makes every
            // value null.
            if (statement.IsNull(d.Column))
                continue;
            switch (d.Op) {
            case TOp::Int32:
            case TOp::Bool:
                FStore.SetInt32(row, d.Field, statement.Int32(d.Column));
                break;
            case TOp::Int32Checked: {
                const std::int64_t v = statement.Int64(d.Column);
                // For example, 3000000000 from a Largeint column into an Integer field throws,
                // naming the field.
                if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                    throw EDatabaseError(QStringLiteral("La valeur %1 dépasse la capacité du champ « %2 »").arg(v).arg(FFields[size_t(d.Field)].Name));
                FStore.SetInt32(row, d.Field, std::int32_t(v));
                break;
            }
            case TOp::Int64:
                FStore.SetInt64(row, d.Field, statement.Int64(d.Column));
                break;
            case TOp::Text:
                FStore.SetText(row, d.Field, statement.Text(d.Column));
                break;
            case TOp::Blob: {
                // The bytes are destroyed at the end of this case, so SetText must copy them.
                const QByteArray bytes = statement.BlobBytes(d.Column);
                FStore.SetText(row, d.Field, std::string_view(bytes.constData(), size_t(bytes.size())));
                break;
            }
            case TOp::Date:
                // Dates are stored as Julian day numbers.
                FStore.SetInt32(row, d.Field, std::int32_t(statement.Value(d.Column).toDate().toJulianDay()));
                break;
            case TOp::Time:
                // Times are stored as milliseconds since midnight.
                FStore.SetInt32(row, d.Field, statement.Value(d.Column).toTime().msecsSinceStartOfDay());
                break;
            case TOp::Timestamp: {
                const QDateTime dt = statement.Value(d.Column).toDateTime();
                // The date and time are re-read as UTC, so the stored milliseconds carry the
                // wall-clock value with no zone shift; reading them back as UTC gives the same
                // date and time.
                FStore.SetInt64(row, d.Field, QDateTime(dt.date(), dt.time(), Qt::UTC).toMSecsSinceEpoch());
                break;
            }
            case TOp::Float:
                // The double's exact bit pattern is kept, so it comes back unchanged.
                FStore.SetInt64(row, d.Field, std::bit_cast<std::int64_t>(statement.Double(d.Column)));
                break;
            }
        }
    }
    // The final count is published once every row is in, covering the rows fetched since the last
    // multiple of 1024.
    FFetched.store(FStore.RowCount(), std::memory_order_relaxed);
}
