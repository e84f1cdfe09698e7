/*
 * Owns a dataset's fields in order, so each field's index matches its position, and bumps
 * FGeneration when the set of fields changes. Define adds persistent fields. When made is set,
 * Adopt replaces every field with one per statement column; either way it copies origin details
 * onto the fields by position. DropNonPersistent removes all but the persistent fields.
 */
#include "platform/dataset/FieldList.h"

#include "platform/dataset/RowLoader.h"
#include "platform/sql/DatabaseError.h"

TField* TFieldList::Find(const QString& name) const
{
    // Names are compared case-insensitively, and the first field that matches wins.
    for (const auto& field : FFields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TField& TFieldList::ByName(const QString& name) const
{
    if (TField* field = Find(name))
        return *field;
    throw EDatabaseError(QStringLiteral("Champ « %1 » introuvable").arg(name));
}

TField& TFieldList::Define(TClientDataSet* owner, const QString& name, TFieldType type, int size, int precision)
{
    auto field = std::make_unique<TField>(owner, name, type, size, precision);
    field->FPersistent = true;
    field->FIndex = Count();
    FFields.push_back(std::move(field));
    ++FGeneration;
    return *FFields.back();
}

std::vector<TFieldDef> TFieldList::PersistentDefs() const
{
    std::vector<TFieldDef> defs;
    for (const auto& field : FFields)
        if (field->IsPersistent())
            defs.push_back({field->FieldName(), field->DataType(), field->Size(), field->Precision(), {}, {}, false});
    return defs;
}

void TFieldList::Adopt(TClientDataSet* owner, const std::vector<TFieldDef>& defs, bool made)
{
    if (made) {
        ++FGeneration;
        FFields.clear();
        for (const TFieldDef& def : defs) {
            auto field = std::make_unique<TField>(owner, def.Name, def.Type, def.Size, def.Precision);
            field->FIndex = Count();
            FFields.push_back(std::move(field));
        }
    }
    // Matched by position, not by name: field f takes the origin of defs[f], and fields or defs
    // beyond the shorter list are left as they are.
    for (size_t f = 0; f < FFields.size() && f < defs.size(); ++f) {
        FFields[f]->OriginTable = defs[f].OriginTable;
        FFields[f]->OriginColumn = defs[f].OriginColumn;
        FFields[f]->InexactOrigin = defs[f].InexactOrigin;
    }
}

void TFieldList::DropNonPersistent()
{
    if (std::erase_if(FFields, [](const std::unique_ptr<TField>& f) { return !f->IsPersistent(); }) > 0)
        ++FGeneration;
    // Renumbers what is left, so the indices again run from 0 without gaps.
    for (size_t i = 0; i < FFields.size(); ++i)
        FFields[i]->FIndex = int(i);
}
