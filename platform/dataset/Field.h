#pragma once

#include "platform/values/Bcd.h"

#include <QFlags>
#include <QString>
#include <QVariant>

class TClientDataSet;

enum class TFieldType {
    Integer,   ///< 32-bit integer
    Largeint,  ///< 64-bit integer
    String,    ///< 8-bit text of at most Size characters
    FMTBcd,    ///< exact decimal: Precision digits, Size of them after the point
    Float,
    Boolean,
    Date,
    Time,
    DateTime,
    Memo,      ///< text blob
    Blob,      ///< binary blob
};

/// How a field takes part in the statements a provider generates.
enum class TProviderFlag {
    pfInUpdate = 1, ///< written by updates
    pfInWhere = 2,  ///< part of the condition when the update mode uses every field
    pfInKey = 4,    ///< part of the key: in the condition of every update and delete
};
Q_DECLARE_FLAGS(TProviderFlags, TProviderFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TProviderFlags)

/// One column of a client dataset. Persistent fields are defined by the window that owns the
/// dataset and survive Close/Open; the others are made from the statement at each Open. Value
/// accessors read the dataset's current record (its edit buffer while it is being edited).
class TField {
public:
    TField(TClientDataSet* dataSet, const QString& fieldName, TFieldType type, int size, int precision);

    TClientDataSet* DataSet() const { return FDataSet; }
    const QString& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    /// Characters of a String field; digits after the point of an FMTBcd field.
    int Size() const { return FSize; }
    int Precision() const { return FPrecision; }
    /// Position among the dataset's fields.
    int Index() const { return FIndex; }

    TProviderFlags ProviderFlags = {TProviderFlag::pfInUpdate, TProviderFlag::pfInWhere};
    bool Required = false;
    bool ReadOnly = false;
    QString DisplayLabel;
    /// Table and column the value comes from, as the statement described them.
    QString OriginTable;
    QString OriginColumn;
    /// The column holds approximate numbers (a DOUBLE PRECISION amount of a dialect-1 base):
    /// its loaded value cannot be matched exactly, so no condition is made on it.
    bool InexactOrigin = false;

    bool IsNull() const;
    QVariant Value() const;
    qint32 AsInteger() const;
    qint64 AsLargeInt() const;
    QString AsString() const;
    TBcd AsBCD() const;
    bool AsBoolean() const;
    /// The text a grid shows: decimals with the French comma and all their digits.
    QString DisplayText() const;

    /// Each setter needs the dataset in the edit state and converts exactly or throws.
    void SetValue(const QVariant& value);
    void SetAsString(const QString& text);
    void SetAsInteger(qint32 value);
    void SetAsBCD(const TBcd& value);
    void Clear();

    /// Converts a value to what this field stores; invalid input throws EDatabaseError.
    QVariant Coerce(const QVariant& value) const;
    /// Whether a dataset can order its rows by this field.
    bool CanIndex() const;
    bool IsPersistent() const { return FPersistent; }

private:
    friend class TClientDataSet;
    friend class TFieldList;
    TClientDataSet* FDataSet;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    int FPrecision;
    int FIndex = -1;
    bool FPersistent = false;
};

/// Formats a stored value the way a grid shows it.
QString FormatFieldValue(const QVariant& value);
