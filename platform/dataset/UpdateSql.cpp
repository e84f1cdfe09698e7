/*
 * Builds one parameterised update or delete for a change-log entry. A single pass over the fields,
 * by field index, collects the set clause from changed written fields and the where clause from
 * the conditions the mode picks, using values as loaded. The set parameters come first, then the
 * condition parameters, in the order of the question marks.
 */
#include "platform/dataset/UpdateSql.h"

#include "platform/sql/DatabaseError.h"

std::optional<TUpdateStatement> UpdateSql(const QString& table, const std::vector<TUpdateField>& fields, TUpdateMode mode,
                                          const TUpdateChange& change)
{
    TUpdateStatement statement;
    QString assignments;
    QString conditions;
    std::vector<QVariant> conditionValues;
    std::vector<QString> conditionColumns;
    for (size_t f = 0; f < fields.size(); ++f) {
        const TUpdateField& field = fields[f];
        // Original is read for every field, so it must hold one value per field; Current is read
        // only for the written fields of a row that is not deleted.
        const QVariant& original = change.Original[f];
        // only a field that updates write can count as changed
        bool changed = false;
        if (!change.Deleted && field.InUpdate && change.Current[f] != original) {
            changed = true;
            if (!assignments.isEmpty())
                assignments += QStringLiteral(", ");
            assignments += field.Column + QStringLiteral(" = ?");
            // Set parameters are pushed now; condition parameters wait in their own lists, so they
            // follow every set parameter.
            statement.Params.push_back(change.Current[f]);
            statement.ParamColumns.push_back(field.Column);
        }
        bool inWhere = field.Key;
        switch (mode) {
        case TUpdateMode::upWhereAll:
            inWhere = field.Key || field.InWhere;
            break;
        case TUpdateMode::upWhereChanged:
            // A delete conditions on every field that updates write, changed or not.
            inWhere = field.Key || (field.InUpdate && (changed || change.Deleted));
            break;
        case TUpdateMode::upWhereKeyOnly:
            break;
        }
        // an approximate number never equals its loaded, rounded value: the key alone
        if (field.Inexact && !field.Key)
            inWhere = false;
        if (!inWhere)
            continue;
        if (!conditions.isEmpty())
            conditions += QStringLiteral(" and ");
        // A null loaded value becomes 'is null' with no parameter, since '= ?' with a null never
        // holds in SQL.
        if (!original.isValid()) {
            conditions += field.Column + QStringLiteral(" is null");
        } else {
            conditions += field.Column + QStringLiteral(" = ?");
            conditionValues.push_back(original);
            conditionColumns.push_back(field.Column);
        }
    }
    // An update with nothing to set gives no statement, and this runs before the condition check,
    // so an unchanged row never raises.
    if (!change.Deleted && assignments.isEmpty())
        return std::nullopt;
    if (conditions.isEmpty())
        throw EDatabaseError(QStringLiteral("Aucun champ ne permet de retrouver l'enregistrement à mettre à jour"));
    statement.Text = change.Deleted ? QStringLiteral("delete from ") + table + QStringLiteral(" where ") + conditions
                                    : QStringLiteral("update ") + table + QStringLiteral(" set ") + assignments + QStringLiteral(" where ") + conditions;
    // With key ID and a changed NAME in upWhereChanged, the result is 'update T set NAME = ? where
    // ID = ? and NAME = ?', with the new name, the ID, then the old name.
    statement.Params.insert(statement.Params.end(), conditionValues.begin(), conditionValues.end());
    statement.ParamColumns.insert(statement.ParamColumns.end(), conditionColumns.begin(), conditionColumns.end());
    return statement;
}
