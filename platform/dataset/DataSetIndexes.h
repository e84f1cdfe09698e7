#pragma once

#include "platform/dataset/KeyComparator.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

class TClientDataSet;
class TField;

enum class TIndexOption {
    ixDescending = 1,
    ixCaseInsensitive = 2,
};
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

struct TIndexDef {
    QString Name;
    QString Fields;       ///< field names separated by ';'
    TIndexOptions Options;
    QString DescFields;   ///< fields ordered downwards even without ixDescending
    QString CaseInsFields;
    int GroupingLevel = 0;
};

/// The index definitions of a dataset. The list is a description: Clear empties it without
/// dropping the dataset's live indexes, and Update lists the live indexes again. Names are
/// compared exactly, letter case included.
class TIndexDefs {
public:
    explicit TIndexDefs(TClientDataSet& owner) : FOwner(owner) {}
    int Count() const { return int(FDefs.size()); }
    const TIndexDef& operator[](int i) const { return FDefs[i]; }
    TIndexDef& operator[](int i) { return FDefs[i]; }
    TIndexDef* Find(const QString& name);
    void Add(const TIndexDef& def) { FDefs.append(def); }
    void Clear() { FDefs.clear(); }
    /// Lists the dataset's live indexes.
    void Update();

private:
    TClientDataSet& FOwner;
    QList<TIndexDef> FDefs;
};

/// The field of a name, or EDatabaseError.
using TFieldLookup = std::function<const TField&(const QString&)>;

/// The live indexes of an open dataset: built by AddIndex or from a definition, each checked
/// once against the dataset's fields. Plain data, no signals.
class TIndexList {
public:
    const QList<TIndexDef>& List() const { return FIndexes; }
    const TIndexDef* Find(const QString& name) const;
    void Clear() { FIndexes.clear(); }
    /// The live indexes become `defs`, as they are (a dataset that opens takes its definitions).
    void Assign(const QList<TIndexDef>& defs) { FIndexes = defs; }
    /// A new live index; EDatabaseError when it has no name, its name is taken, or a field is
    /// missing or cannot be ordered.
    void Add(const TIndexDef& def, const TFieldLookup& field);
    /// The live index of `def`'s name follows `def` from now on, built again when the
    /// definition was changed since.
    void Refresh(const TIndexDef& def, const TFieldLookup& field);
    /// How `index` orders the stored rows.
    static std::vector<TKeyPart> KeyParts(const TIndexDef& index, const TFieldLookup& field);

private:
    QList<TIndexDef> FIndexes;
};

/// Names separated by ';', blanks trimmed.
QStringList SplitFieldNames(const QString& names);
