/*
 * Wraps one prepared Firebird statement: the constructor sends the Windows-1252 text, then
 * describes the parameters and result columns into TSqlColumn lists whose offsets point into two
 * flat message buffers sized from the metadata. SetParam converts a value into the input buffer
 * and clears its null indicator. Execute, or Open followed by repeated Fetch, runs the statement
 * with that buffer; each Fetch overwrites the output buffer with the next row, which the readers
 * decode in place. CoerceToDecimal rebuilds the output metadata and buffer, so it belongs between
 * preparing and Open. Client failures surface as EDatabaseError.
 */
#include "platform/sql/Statement.h"

#include "platform/values/Bcd.h"
#include "platform/sql/FirebirdClient.h"
#include "platform/text/Win1252.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstring>
#include <ibase.h>

using namespace Firebird;

namespace {

// A negative scale marks NUMERIC/DECIMAL stored in an integer, so SMALLINT, INTEGER and BIGINT
// only count as Integer or Largeint without one; blob sub-type 1 is text.
TSqlKind KindOf(unsigned type, int subType, int scale)
{
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
        return scale < 0 ? TSqlKind::Decimal : TSqlKind::Integer;
    case SQL_INT64:
        return scale < 0 ? TSqlKind::Decimal : TSqlKind::Largeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return TSqlKind::Float;
    case SQL_TEXT:
    case SQL_VARYING:
        return TSqlKind::Text;
    case SQL_TYPE_DATE:
        return TSqlKind::Date;
    case SQL_TYPE_TIME:
        return TSqlKind::Time;
    case SQL_TIMESTAMP:
        return TSqlKind::Timestamp;
    case SQL_BOOLEAN:
        return TSqlKind::Boolean;
    case SQL_BLOB:
        return subType == 1 ? TSqlKind::Memo : TSqlKind::Blob;
    default:
        return TSqlKind::Unknown;
    }
}

// Copying bytes instead of casting the pointer keeps reads independent of the offset's alignment
// and of type aliasing rules; Store does the same for writes.
template <typename T>
T Load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Names the column of origin, or the alias when the parameter has no field, such as an expression.
[[noreturn]] void ConversionError(const TSqlColumn& param, const QVariant& value)
{
    throw EDatabaseError(QStringLiteral("La valeur « %1 » ne convient pas au paramètre %2")
                             .arg(value.toString(), param.Field.isEmpty() ? param.Name : param.Field));
}

// Only the positive bound; the negative one is -Limit-1 in two's complement, so a SMALLINT takes
// -32768 to 32767.
constexpr std::int64_t Limit(unsigned type)
{
    return type == SQL_SHORT ? INT16_MAX : type == SQL_LONG ? INT32_MAX : INT64_MAX;
}

QDate DecodeDate(ISC_DATE date)
{
    unsigned y = 0, m = 0, d = 0;
    FirebirdClient::Util()->decodeDate(date, &y, &m, &d);
    return QDate(int(y), int(m), int(d));
}

// The client counts fractions in ten-thousandths of a second, so dividing by ten gives
// milliseconds; SetParam multiplies by ten on the way back.
QTime DecodeTime(ISC_TIME time)
{
    unsigned h = 0, m = 0, s = 0, f = 0;
    FirebirdClient::Util()->decodeTime(time, &h, &m, &s, &f);
    return QTime(int(h), int(m), int(s), int(f / 10));
}

} // namespace

TStatement::TStatement(TTransaction& transaction, const QString& sql) : FTransaction(transaction), FSql(sql)
{
    // the engine would read the text only up to it, or refuse it: nothing of it is sent
    if (sql.contains(QChar(0)))
        throw EDatabaseError(QStringLiteral("L'instruction contient un caractère nul (\\0) : elle n'est pas envoyée à la base de données."));
    // a character the connection cannot carry would silently become '?' and change the statement
    if (!Win1252::CanEncode(sql))
        throw EDatabaseError(QStringLiteral("L'instruction contient des caractères que la base de données ne peut pas recevoir :\n%1").arg(sql));
    const QByteArray text = Win1252::Encode(sql);
    // no destructor runs for a statement that was never made
    auto unmade = qScopeGuard([this] {
        FirebirdClient::Release(FInMeta);
        FirebirdClient::Release(FOutMeta);
        FirebirdClient::Release(FStatement);
    });
    QElapsedTimer timer;
    timer.start();
    FirebirdClient::Call("prepare", FSql, [&](ThrowStatusWrapper* status) {
        FStatement = transaction.Attachment()->prepare(status, transaction.Handle(), unsigned(text.size()), text.constData(),
                                                       unsigned(transaction.Connection().Dialect()),
                                                       IStatement::PREPARE_PREFETCH_METADATA);
        // Recorded so callers can tell a SELECT, which needs Open and Fetch, from a statement run
        // by Execute.
        FHasCursor = (FStatement->getFlags(status) & IStatement::FLAG_HAS_CURSOR) != 0;
        FInMeta = FStatement->getInputMetadata(status);
        FOutMeta = FStatement->getOutputMetadata(status);
    });
    // Describe must follow prepare, and both buffers are sized only after it, from the same
    // metadata.
    Describe(FInMeta, FParams);
    Describe(FOutMeta, FColumns);
    FInBuffer.assign(FirebirdClient::Call("prepare", FSql, [&](ThrowStatusWrapper* s) { return FInMeta->getMessageLength(s); }), 0);
    FOutBuffer.assign(FirebirdClient::Call("prepare", FSql, [&](ThrowStatusWrapper* s) { return FOutMeta->getMessageLength(s); }), 0);
    unmade.dismiss();
    // every parameter starts as SQL null
    for (const TSqlColumn& p : FParams)
        Store<short>(&FInBuffer[p.NullOffset], -1);
    qCDebug(lcSql).noquote().nospace() << "prepare in " << FirebirdClient::Milliseconds(timer) << " ms: " << FSql;
}

// Errors are swallowed here because a destructor must not throw; a statement whose free fails is
// still released so its handle does not leak.
TStatement::~TStatement()
{
    if (FCursor) {
        try {
            CloseCursor();
        } catch (const EDatabaseError&) {
        }
    }
    FirebirdClient::Release(FInMeta);
    FirebirdClient::Release(FOutMeta);
    if (FStatement) {
        try {
            FirebirdClient::Call("free", FSql, [&](ThrowStatusWrapper* status) { FStatement->free(status); });
            FStatement = nullptr;
        } catch (const EDatabaseError&) {
            FirebirdClient::Release(FStatement);
        }
    }
}

void TStatement::Describe(IMessageMetadata* meta, std::vector<TSqlColumn>& columns)
{
    columns.clear();
    FirebirdClient::Call("prepare", FSql, [&](ThrowStatusWrapper* status) {
        const unsigned count = meta->getCount(status);
        columns.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            TSqlColumn c;
            c.Name = Win1252::Decode(std::string_view(meta->getAlias(status, i)));
            c.Relation = Win1252::Decode(std::string_view(meta->getRelation(status, i)));
            c.Field = Win1252::Decode(std::string_view(meta->getField(status, i)));
            // The low bit of a client SQL type is the nullable flag; clearing it lets the switches
            // compare against plain SQL_ constants.
            c.Type = meta->getType(status, i) & ~1u;
            const int scale = meta->getScale(status, i);
            // The client gives scale as a negative power of ten; it is stored positive, so
            // NUMERIC(9,2) gets Scale 2.
            c.Scale = scale < 0 ? -scale : 0;
            c.Kind = KindOf(c.Type, meta->getSubType(status, i), scale);
            c.Length = meta->getLength(status, i);
            c.Offset = meta->getOffset(status, i);
            c.NullOffset = meta->getNullOffset(status, i);
            c.Nullable = meta->isNullable(status, i);
            columns.push_back(c);
        }
    });
}

// Already an INT64 decimal of that scale means nothing to change. Otherwise a builder copies the
// output metadata with this column turned into a nullable BIGINT of scale -scale, and the server
// converts into it on each fetch.
void TStatement::CoerceToDecimal(int index, int scale)
{
    TSqlColumn& c = FColumns[size_t(index)];
    if (c.Kind == TSqlKind::Decimal && c.Type == SQL_INT64 && c.Scale == scale)
        return;
    FirebirdClient::Call("prepare", FSql, [&](ThrowStatusWrapper* status) {
        IMetadataBuilder* builder = FOutMeta->getBuilder(status);
        const auto releaseBuilder = qScopeGuard([&] { builder->release(); });
        builder->setType(status, unsigned(index), SQL_INT64 | 1);
        builder->setLength(status, unsigned(index), sizeof(ISC_INT64));
        builder->setScale(status, unsigned(index), -scale);
        IMessageMetadata* coerced = builder->getMetadata(status);
        FOutMeta->release();
        FOutMeta = coerced;
    });
    // Copied because Describe clears FColumns, after which `c` no longer refers to a live element.
    const TSqlColumn described = c;
    Describe(FOutMeta, FColumns);
    // the names of origin stay those of the statement
    FColumns[size_t(index)].Relation = described.Relation;
    FColumns[size_t(index)].Field = described.Field;
    // Offsets of every column may move once one column's length changes, so the buffer is sized
    // again and every column described again.
    FOutBuffer.assign(FirebirdClient::Call("prepare", FSql, [&](ThrowStatusWrapper* s) { return FOutMeta->getMessageLength(s); }), 0);
}

// The value is converted into the parameter's slot at its offset, and the null indicator is
// cleared only after a successful store, so a refused value leaves the parameter as it was.
void TStatement::SetParam(int index, const QVariant& value)
{
    const TSqlColumn& p = FParams.at(size_t(index));
    unsigned char* data = &FInBuffer[p.Offset];
    if (!value.isValid() || value.isNull()) {
        Store<short>(&FInBuffer[p.NullOffset], -1);
        return;
    }
    switch (p.Kind) {
    case TSqlKind::Integer:
    case TSqlKind::Largeint:
    // Every numeric source becomes a TBcd at the parameter's scale, so nothing passes through
    // floating point. Example: NUMERIC(9,2) in an INTEGER, value 12.5 as TBcd(125,1) rescales to
    // 1250 units; 12.345 cannot drop a digit exactly and is refused; the text "1 234,56" parses to
    // 123456. Other value types leave bcd empty and are refused.
    case TSqlKind::Decimal: {
        std::optional<TBcd> bcd;
        if (value.metaType() == QMetaType::fromType<TBcd>())
            bcd = value.value<TBcd>().Rescaled(p.Scale);
        else if (value.metaType().id() == QMetaType::Bool)
            bcd = TBcd(value.toBool() ? 1 : 0, 0).Rescaled(p.Scale);
        else if (value.metaType().id() == QMetaType::Int || value.metaType().id() == QMetaType::LongLong
                 || value.metaType().id() == QMetaType::UInt || value.metaType().id() == QMetaType::Short)
            bcd = TBcd(value.toLongLong(), 0).Rescaled(p.Scale);
        else if (value.metaType().id() == QMetaType::QString)
            bcd = TBcd::Parse(value.toString(), p.Scale, 18);
        // Checked against the storage width, not the declared precision: 40000 units fit a NUMERIC
        // but not a SMALLINT slot.
        if (!bcd || bcd->Units() > Limit(p.Type) || bcd->Units() < -Limit(p.Type) - 1)
            ConversionError(p, value);
        if (p.Type == SQL_SHORT)
            Store<std::int16_t>(data, std::int16_t(bcd->Units()));
        else if (p.Type == SQL_LONG)
            Store<std::int32_t>(data, std::int32_t(bcd->Units()));
        else
            Store<std::int64_t>(data, bcd->Units());
        break;
    }
    case TSqlKind::Float: {
        bool ok = false;
        const double d = value.metaType() == QMetaType::fromType<TBcd>()
            ? value.value<TBcd>().ToString(u'.').toDouble(&ok)
            : value.toDouble(&ok);
        if (!ok)
            ConversionError(p, value);
        if (p.Type == SQL_FLOAT)
            Store<float>(data, float(d));
        else
            Store<double>(data, d);
        break;
    }
    case TSqlKind::Text: {
        // A TBcd goes through its point-separated text so its digits arrive exactly as written.
        const QString text = value.metaType() == QMetaType::fromType<TBcd>() ? value.value<TBcd>().ToString(u'.') : value.toString();
        if (text.contains(QChar(0)))
            throw EDatabaseError(QStringLiteral("Le texte du paramètre %1 contient un caractère nul (\\0) : il n'est pas envoyé à la base de données.")
                                     .arg(p.Field.isEmpty() ? p.Name : p.Field));
        const QByteArray bytes = Win1252::Encode(text);
        // One Windows-1252 byte per character, so the byte count is the character count compared
        // with the declared length.
        if (unsigned(bytes.size()) > p.Length)
            throw EDatabaseError(QStringLiteral("Le texte « %1 » dépasse %2 caractères").arg(text).arg(p.Length));
        // VARCHAR is a 16-bit length followed by the bytes; CHAR is blank-padded to its full
        // length.
        if (p.Type == SQL_VARYING) {
            Store<std::uint16_t>(data, std::uint16_t(bytes.size()));
            std::memcpy(data + 2, bytes.constData(), size_t(bytes.size()));
        } else {
            std::memset(data, ' ', p.Length);
            std::memcpy(data, bytes.constData(), size_t(bytes.size()));
        }
        break;
    }
    case TSqlKind::Boolean:
        Store<unsigned char>(data, value.toBool() ? 1 : 0);
        break;
    case TSqlKind::Date: {
        const QDate d = value.toDate();
        if (!d.isValid())
            ConversionError(p, value);
        Store<ISC_DATE>(data, FirebirdClient::Util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day())));
        break;
    }
    case TSqlKind::Time: {
        const QTime t = value.toTime();
        if (!t.isValid())
            ConversionError(p, value);
        Store<ISC_TIME>(data, FirebirdClient::Util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec() * 10)));
        break;
    }
    case TSqlKind::Timestamp: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            ConversionError(p, value);
        ISC_TIMESTAMP ts;
        ts.timestamp_date = FirebirdClient::Util()->encodeDate(unsigned(dt.date().year()), unsigned(dt.date().month()), unsigned(dt.date().day()));
        ts.timestamp_time = FirebirdClient::Util()->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()), unsigned(dt.time().second()), unsigned(dt.time().msec() * 10));
        Store<ISC_TIMESTAMP>(data, ts);
        break;
    }
    default:
        ConversionError(p, value);
    }
    Store<short>(&FInBuffer[p.NullOffset], 0);
}

std::uint64_t TStatement::Execute()
{
    QElapsedTimer timer;
    timer.start();
    // The output buffer is passed too, so a statement returning one row without a cursor fills it;
    // the result is the count of rows changed.
    const std::uint64_t rows = FirebirdClient::Call("execute", FSql, [&](ThrowStatusWrapper* status) {
        FStatement->execute(status, FTransaction.Handle(), FInMeta, FInBuffer.data(), FOutMeta, FOutBuffer.data());
        return FStatement->getAffectedRecords(status);
    });
    qCDebug(lcSql).noquote().nospace() << "execute: " << rows << " row(s) in " << FirebirdClient::Milliseconds(timer) << " ms: " << FSql;
    return rows;
}

void TStatement::Open()
{
    // Opening again first closes the previous cursor, so Open can be repeated after changing
    // parameters.
    if (FCursor)
        CloseCursor();
    FOpened.start();
    FCursor = FirebirdClient::Call("open", FSql, [&](ThrowStatusWrapper* status) {
        return FStatement->openCursor(status, FTransaction.Handle(), FInMeta, FInBuffer.data(), FOutMeta, 0);
    });
    FFetched = 0;
    qCDebug(lcSql).noquote().nospace() << "open cursor in " << FirebirdClient::Milliseconds(FOpened) << " ms: " << FSql;
}

bool TStatement::Fetch()
{
    // fetchNext answers RESULT_OK for a row and another code at the end, so false means no row was
    // read. A cursor must be open.
    const bool row = FirebirdClient::Call("fetch", FSql, [&](ThrowStatusWrapper* status) {
        return FCursor->fetchNext(status, FOutBuffer.data()) == IStatus::RESULT_OK;
    });
    FFetched += row ? 1 : 0;
    return row;
}

void TStatement::CloseCursor()
{
    if (!FCursor)
        return;
    // If close fails the handle is released and the error still reaches the caller.
    try {
        FirebirdClient::Call("close", FSql, [&](ThrowStatusWrapper* status) { FCursor->close(status); });
        FCursor = nullptr;
    } catch (const EDatabaseError&) {
        FirebirdClient::Release(FCursor);
        throw;
    }
    qCDebug(lcSql).noquote().nospace() << "close cursor: " << FFetched << " row(s) fetched in " << FirebirdClient::Milliseconds(FOpened)
                                       << " ms since open: " << FSql;
}

bool TStatement::IsNull(int index) const
{
    return Load<short>(&FOutBuffer[FColumns[size_t(index)].NullOffset]) != 0;
}

// An INT64 source keeps only its low 32 bits; SQL_LONG and anything else read four bytes.
std::int32_t TStatement::Int32(int index) const
{
    const TSqlColumn& c = FColumns[size_t(index)];
    const unsigned char* p = &FOutBuffer[c.Offset];
    switch (c.Type) {
    case SQL_SHORT:
        return Load<std::int16_t>(p);
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    case SQL_INT64:
        return std::int32_t(Load<std::int64_t>(p));
    default:
        return Load<std::int32_t>(p);
    }
}

std::int64_t TStatement::Int64(int index) const
{
    const TSqlColumn& c = FColumns[size_t(index)];
    const unsigned char* p = &FOutBuffer[c.Offset];
    switch (c.Type) {
    case SQL_SHORT:
        return Load<std::int16_t>(p);
    case SQL_LONG:
        return Load<std::int32_t>(p);
    default:
        return Load<std::int64_t>(p);
    }
}

double TStatement::Double(int index) const
{
    const TSqlColumn& c = FColumns[size_t(index)];
    const unsigned char* p = &FOutBuffer[c.Offset];
    return c.Type == SQL_FLOAT ? double(Load<float>(p)) : Load<double>(p);
}

// The view points into the output buffer and holds only until the next Fetch or a coercion.
std::string_view TStatement::Text(int index) const
{
    const TSqlColumn& c = FColumns[size_t(index)];
    const char* p = reinterpret_cast<const char*>(&FOutBuffer[c.Offset]);
    if (c.Type == SQL_VARYING)
        return std::string_view(p + 2, Load<std::uint16_t>(reinterpret_cast<const unsigned char*>(p)));
    return std::string_view(p, c.Length);
}

// The buffer holds only the blob's id; the content is read through the same transaction in
// segments of up to 32 KB. RESULT_SEGMENT means a piece of a longer segment and is appended like a
// whole one; any other code ends the loop.
QByteArray TStatement::BlobBytes(int index) const
{
    const TSqlColumn& c = FColumns[size_t(index)];
    ISC_QUAD id = Load<ISC_QUAD>(&FOutBuffer[c.Offset]);
    QByteArray result;
    FirebirdClient::Call("fetch", FSql, [&](ThrowStatusWrapper* status) {
        IBlob* blob = FTransaction.Attachment()->openBlob(status, FTransaction.Handle(), &id, 0, nullptr);
        // close() releases the blob only when it succeeds
        const auto releaseBlob = qScopeGuard([&] { FirebirdClient::Release(blob); });
        char segment[32768];
        for (;;) {
            unsigned length = 0;
            const int rc = blob->getSegment(status, sizeof segment, segment, &length);
            if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
                result.append(segment, qsizetype(length));
            else
                break;
        }
        blob->close(status);
        // Cleared so the guard does not act on a blob that close has already let go.
        blob = nullptr;
    });
    return result;
}

// Decimals read through Int64, which widens SMALLINT and INTEGER storage: a NUMERIC(4,2) SMALLINT
// holding 1250 becomes TBcd(1250, 2), that is 12.50.
QVariant TStatement::Value(int index) const
{
    if (IsNull(index))
        return {};
    const TSqlColumn& c = FColumns[size_t(index)];
    const unsigned char* p = &FOutBuffer[c.Offset];
    switch (c.Kind) {
    case TSqlKind::Integer:
        return Int32(index);
    case TSqlKind::Largeint:
        return qlonglong(Int64(index));
    case TSqlKind::Decimal:
        return QVariant::fromValue(TBcd(Int64(index), c.Scale));
    case TSqlKind::Float:
        return Double(index);
    case TSqlKind::Text:
        return Win1252::Decode(Text(index));
    case TSqlKind::Date:
        return DecodeDate(Load<ISC_DATE>(p));
    case TSqlKind::Time:
        return DecodeTime(Load<ISC_TIME>(p));
    case TSqlKind::Timestamp: {
        const auto ts = Load<ISC_TIMESTAMP>(p);
        return QDateTime(DecodeDate(ts.timestamp_date), DecodeTime(ts.timestamp_time));
    }
    case TSqlKind::Boolean:
        return *p != 0;
    case TSqlKind::Memo:
        return Win1252::Decode(BlobBytes(index));
    case TSqlKind::Blob:
        return BlobBytes(index);
    default:
        return {};
    }
}
