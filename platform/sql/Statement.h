#pragma once

#include "platform/sql/SQLConnection.h"

#include <QElapsedTimer>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
}

/// What a column or parameter holds, as the data layer sees it.
enum class TSqlKind {
    Integer,   ///< SMALLINT, INTEGER without scale
    Largeint,  ///< BIGINT without scale
    Decimal,   ///< NUMERIC / DECIMAL: a scaled integer
    Float,     ///< FLOAT, DOUBLE PRECISION
    Text,      ///< CHAR, VARCHAR
    Date,
    Time,
    Timestamp,
    Boolean,
    Memo,      ///< text blob
    Blob,      ///< other blob
    Unknown
};

struct TSqlColumn {
    QString Name;      ///< alias as the statement names it
    QString Relation;  ///< table of origin, empty for an expression
    QString Field;     ///< column of origin
    TSqlKind Kind = TSqlKind::Unknown;
    unsigned Type = 0; ///< the client's SQL_ type, without the null flag
    int Scale = 0;     ///< digits after the point (0 or more)
    unsigned Length = 0;
    unsigned Offset = 0;
    unsigned NullOffset = 0;
    bool Nullable = true;
};

/// A prepared statement inside one transaction. Values travel without loss: integers and
/// scaled decimals as 64-bit integers, text as Windows-1252 bytes, and no decimal ever passes
/// through floating point.
class TStatement {
public:
    /// Prepares `sql`, sent whole with its length. A NUL character, or a character that
    /// Windows-1252 cannot carry, is refused before anything is sent.
    TStatement(TTransaction& transaction, const QString& sql);
    ~TStatement();
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    const QString& Sql() const { return FSql; }
    bool HasCursor() const { return FHasCursor; }

    int ParamCount() const { return int(FParams.size()); }
    const TSqlColumn& Param(int index) const { return FParams[size_t(index)]; }
    /// Sets a parameter from a value of the data layer: an invalid QVariant is SQL null; TBcd,
    /// integers, QString, bool are converted exactly or refused with an error (a text holding
    /// a NUL character included).
    void SetParam(int index, const QVariant& value);

    int ColumnCount() const { return int(FColumns.size()); }
    const TSqlColumn& Column(int index) const { return FColumns[size_t(index)]; }
    /// Asks the server to deliver column `index` as a decimal of `scale` digits, whatever its
    /// type (a DOUBLE PRECISION amount of a dialect-1 base, say). Before Open.
    void CoerceToDecimal(int index, int scale);

    /// Runs a statement without cursor; the result is the number of rows it changed.
    std::uint64_t Execute();
    void Open();
    /// Next row into the buffer; false at the end.
    bool Fetch();
    void CloseCursor();

    bool IsNull(int index) const;
    std::int32_t Int32(int index) const;        ///< Integer, Boolean
    std::int64_t Int64(int index) const;        ///< Integer, Largeint, Decimal (units of 10^-Scale)
    double Double(int index) const;             ///< Float
    std::string_view Text(int index) const;     ///< Text: bytes as stored (CHAR keeps its padding)
    QByteArray BlobBytes(int index) const;      ///< Memo, Blob: the whole value
    /// Any column as a QVariant: int, qlonglong, TBcd, double, QString (decoded), QDate,
    /// QTime, QDateTime, bool; invalid for null.
    QVariant Value(int index) const;

private:
    void Describe(Firebird::IMessageMetadata* meta, std::vector<TSqlColumn>& columns);

    TTransaction& FTransaction;
    QString FSql;
    Firebird::IStatement* FStatement = nullptr;
    Firebird::IResultSet* FCursor = nullptr;
    Firebird::IMessageMetadata* FInMeta = nullptr;
    Firebird::IMessageMetadata* FOutMeta = nullptr;
    std::vector<TSqlColumn> FParams;
    std::vector<TSqlColumn> FColumns;
    std::vector<unsigned char> FInBuffer;
    std::vector<unsigned char> FOutBuffer;
    bool FHasCursor = false;
    QElapsedTimer FOpened;      ///< since the cursor opened, for the trace
    std::uint64_t FFetched = 0; ///< rows fetched since the cursor opened, for the trace
};
