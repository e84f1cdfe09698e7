#pragma once

#include "platform/dataset/Field.h"

#include <cstdint>
#include <memory>
#include <vector>

class TClientDataSet;
struct TFieldDef;

/// The fields of a dataset, by index: the persistent ones its owner defines, which survive
/// Close and Open, and those made from a statement's columns, which do not. Names are found
/// without regard to case.
class TFieldList {
public:
    int Count() const { return int(FFields.size()); }
    TField& operator[](int index) const { return *FFields[size_t(index)]; }
    TField* Find(const QString& name) const;
    /// The field of that name, or EDatabaseError.
    TField& ByName(const QString& name) const;

    /// A persistent field at the end of the list.
    TField& Define(TClientDataSet* owner, const QString& name, TFieldType type, int size, int precision);
    /// Descriptions of the persistent fields, for a loader that fetches the rows.
    std::vector<TFieldDef> PersistentDefs() const;
    /// Takes what a loader learned of the columns: the fields it made from the statement when
    /// it made them (`made`), and the origin of each field's values.
    void Adopt(TClientDataSet* owner, const std::vector<TFieldDef>& defs, bool made);
    /// Drops the fields made from a statement.
    void DropNonPersistent();
    /// Changes whenever a field is added or dropped: a field found by name before may be gone.
    std::uint64_t Generation() const { return FGeneration; }

private:
    std::vector<std::unique_ptr<TField>> FFields;
    std::uint64_t FGeneration = 0;
};
