/*
 * Checks index definitions, stores them, and turns them into key parts for ordering. Field lists
 * are names separated by ';' and split by SplitFieldNames. TIndexList::Add and Refresh check
 * through the lookup that every named field can be indexed before storing a definition, while
 * TIndexDefs only holds definitions, and its Update replaces them with the owner's live indexes.
 */
#include "platform/dataset/DataSetIndexes.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/sql/DatabaseError.h"

QStringList SplitFieldNames(const QString& names)
{
    QStringList result;
    // Empty parts are skipped, but a part of blanks only survives the split and becomes an empty
    // name after trimming.
    for (const QString& name : names.split(u';', Qt::SkipEmptyParts))
        result.append(name.trimmed());
    return result;
}

namespace {

void CheckIndexable(const QString& fields, const TFieldLookup& field)
{
    // A missing name raises from the lookup itself; an existing field that cannot be indexed
    // raises here.
    for (const QString& name : SplitFieldNames(fields))
        if (!field(name).CanIndex())
            throw EDatabaseError(QStringLiteral("Impossible de trier sur le champ « %1 »").arg(name));
}

} // namespace

TIndexDef* TIndexDefs::Find(const QString& name)
{
    for (TIndexDef& def : FDefs)
        if (def.Name == name)
            return &def;
    return nullptr;
}

void TIndexDefs::Update()
{
    FDefs = FOwner.LiveIndexes();
}

const TIndexDef* TIndexList::Find(const QString& name) const
{
    for (const TIndexDef& def : FIndexes)
        if (def.Name == name)
            return &def;
    return nullptr;
}

void TIndexList::Add(const TIndexDef& def, const TFieldLookup& field)
{
    if (def.Name.isEmpty())
        throw EDatabaseError(QStringLiteral("Un index doit avoir un nom"));
    if (Find(def.Name))
        throw EDatabaseError(QStringLiteral("Un index nommé « %1 » existe déjà").arg(def.Name));
    if (SplitFieldNames(def.Fields).isEmpty())
        throw EDatabaseError(QStringLiteral("L'index « %1 » ne porte sur aucun champ").arg(def.Name));
    CheckIndexable(def.Fields, field);
    FIndexes.append(def);
}

void TIndexList::Refresh(const TIndexDef& def, const TFieldLookup& field)
{
    // Name and GroupingLevel are not compared; an unchanged definition returns before any check.
    const TIndexDef* live = Find(def.Name);
    // the definition may have been given other options since the index was built
    if (live && live->Fields == def.Fields && live->Options == def.Options && live->DescFields == def.DescFields
        && live->CaseInsFields == def.CaseInsFields)
        return;
    CheckIndexable(def.Fields, field);
    // The rebuilt index moves to the end of the list.
    FIndexes.removeIf([&](const TIndexDef& d) { return d.Name == def.Name; });
    FIndexes.append(def);
}

std::vector<TKeyPart> TIndexList::KeyParts(const TIndexDef& index, const TFieldLookup& field)
{
    std::vector<TKeyPart> parts;
    const QStringList desc = SplitFieldNames(index.DescFields);
    const QStringList noCase = SplitFieldNames(index.CaseInsFields);
    for (const QString& name : SplitFieldNames(index.Fields)) {
        const TField& f = field(name);
        // A part is descending when the whole index is or when its name is in DescFields, matched
        // ignoring case; case-insensitivity is chosen the same way.
        parts.push_back({f.Index(), KeyTypeOf(f.DataType()),
                         index.Options.testFlag(TIndexOption::ixDescending) || desc.contains(name, Qt::CaseInsensitive),
                         index.Options.testFlag(TIndexOption::ixCaseInsensitive) || noCase.contains(name, Qt::CaseInsensitive)});
    }
    return parts;
}
