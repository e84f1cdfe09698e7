#include "platform/dataset/DataSetProvider.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/RowLoader.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/sql/Statement.h"

#include <QRegularExpression>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Names are written as the statement described them; in dialect 3 anything but a plain
// upper-case identifier is quoted.
QString Identifier(const QString& name, int dialect)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    if (dialect < 3 || plain.match(name).hasMatch())
        return name;
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString ColumnOf(const TField& field, const QString& table)
{
    if (!field.OriginColumn.isEmpty() && field.OriginTable.compare(table, Qt::CaseInsensitive) == 0)
        return field.OriginColumn;
    return field.FieldName().toUpper();
}

} // namespace

TSQLQuery& TDataSetProvider::Query() const
{
    if (!DataSet || !DataSet->SQLConnection)
        throw EDatabaseError(DataSetTexts::MissingProvider());
    return *DataSet;
}

QString TDataSetProvider::StatementText(const QString& commandText) const
{
    TSQLQuery& query = Query();
    if (!commandText.isEmpty()) {
        if (!Options.testFlag(TProviderOption::poAllowCommandText))
            throw EDatabaseError(QStringLiteral("Le fournisseur de données n'accepte pas de texte de commande"));
        query.SQL = commandText;
    }
    if (query.SQL.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Aucune instruction SQL n'a été indiquée"));
    return query.SQL;
}

void TDataSetProvider::Fill(TRowLoader& loader, const QString& commandText)
{
    const QString sql = StatementText(commandText);
    TSQLQuery& query = Query();
    TTransactionOptions options = query.SQLConnection->DefaultTransactionOptions();
    options.ReadOnly = query.ReadOnly;
    TTransaction transaction(*query.SQLConnection, options);
    TStatement statement(transaction, sql);
    if (!statement.HasCursor())
        throw EDatabaseError(QStringLiteral("L'instruction ne renvoie pas de lignes"));
    loader.Load(statement);
    statement.CloseCursor();
    transaction.Commit();
}

void TDataSetProvider::Execute(const QString& commandText)
{
    const QString sql = StatementText(commandText);
    TSQLQuery& query = Query();
    TTransaction transaction(*query.SQLConnection);
    TStatement statement(transaction, sql);
    statement.Execute();
    transaction.Commit();
}

QString TDataSetProvider::UpdateTableName(const QString& sql)
{
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_$]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = from.match(sql);
    if (!match.hasMatch())
        return {};
    const QString name = match.captured(1);
    if (name.startsWith(u'"'))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name.toUpper();
}

int TDataSetProvider::ApplyUpdates(TClientDataSet& source, int maxErrors)
{
    Q_UNUSED(maxErrors);
    TSQLQuery& query = Query();
    const QString table = UpdateTableName(query.SQL);
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("Impossible de trouver la table à mettre à jour dans l'instruction"));
    TSQLConnection& connection = *query.SQLConnection;
    const int dialect = connection.Dialect();

    // A field's column and flags are the same for every row: worked out once, so that a row
    // costs little more than its statement's execution.
    struct TFieldPlan {
        QString Column;
        bool Key;
        bool InUpdate;
        bool InWhere;
        bool Inexact;
    };
    const int fieldCount = source.FieldCount();
    std::vector<TFieldPlan> plan;
    plan.reserve(size_t(fieldCount));
    for (int f = 0; f < fieldCount; ++f) {
        const TField& field = source.Fields(f);
        plan.push_back({Identifier(ColumnOf(field, table), dialect), field.ProviderFlags.testFlag(TProviderFlag::pfInKey),
                        field.ProviderFlags.testFlag(TProviderFlag::pfInUpdate),
                        field.ProviderFlags.testFlag(TProviderFlag::pfInWhere), field.InexactOrigin});
    }
    const QString tableName = Identifier(table, dialect);

    // What a statement looks like, one entry per field (whether it is set, compared or tested
    // for null) and a last one for a delete: rows of the same shape share one statement.
    enum : char { Set = 1, Equal = 2, Null = 4 };
    const auto statementText = [&](const std::string& shape) {
        QStringList assignments;
        QStringList conditions;
        for (int f = 0; f < fieldCount; ++f) {
            if (shape[size_t(f)] & Set)
                assignments.append(plan[size_t(f)].Column + QStringLiteral(" = ?"));
            if (shape[size_t(f)] & Null)
                conditions.append(plan[size_t(f)].Column + QStringLiteral(" is null"));
            else if (shape[size_t(f)] & Equal)
                conditions.append(plan[size_t(f)].Column + QStringLiteral(" = ?"));
        }
        return shape[size_t(fieldCount)]
            ? QStringLiteral("delete from %1 where %2").arg(tableName, conditions.join(QStringLiteral(" and ")))
            : QStringLiteral("update %1 set %2 where %3")
                  .arg(tableName, assignments.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" and ")));
    };

    TTransactionOptions options = connection.DefaultTransactionOptions();
    options.ReadOnly = false;
    TTransaction transaction(connection, options);
    std::map<std::string, std::unique_ptr<TStatement>> prepared;

    int statements = 0;
    std::string shape;
    std::vector<QVariant> setValues;
    std::vector<const QVariant*> whereValues;
    for (const auto& [row, change] : source.ChangeLog()) {
        shape.assign(size_t(fieldCount) + 1, 0);
        shape[size_t(fieldCount)] = change.Deleted;
        setValues.clear();
        whereValues.clear();
        bool anyCondition = false;
        for (int f = 0; f < fieldCount; ++f) {
            const TFieldPlan& p = plan[size_t(f)];
            const QVariant& original = change.Original[size_t(f)];
            // only a field that updates write can count as changed
            bool changed = false;
            if (!change.Deleted && p.InUpdate) {
                QVariant current = source.StoredValue(row, f);
                if (current != original) {
                    changed = true;
                    shape[size_t(f)] |= Set;
                    setValues.push_back(std::move(current));
                }
            }
            bool inWhere = p.Key;
            switch (UpdateMode) {
            case TUpdateMode::upWhereAll:
                inWhere = p.Key || p.InWhere;
                break;
            case TUpdateMode::upWhereChanged:
                inWhere = p.Key || (p.InUpdate && (changed || change.Deleted));
                break;
            case TUpdateMode::upWhereKeyOnly:
                break;
            }
            // an approximate number never equals its loaded, rounded value: the key alone
            if (p.Inexact && !p.Key)
                inWhere = false;
            if (inWhere) {
                anyCondition = true;
                if (!original.isValid()) {
                    shape[size_t(f)] |= Null;
                } else {
                    shape[size_t(f)] |= Equal;
                    whereValues.push_back(&original);
                }
            }
        }
        if (!change.Deleted && setValues.empty())
            continue;
        if (!anyCondition)
            throw EDatabaseError(QStringLiteral("Aucun champ ne permet de retrouver l'enregistrement à mettre à jour"));

        // the row as the refusal names it, only needed when there is one
        const auto rowValues = [&, row = row, &change = change] {
            QVariantList values;
            for (int f = 0; f < fieldCount; ++f)
                values.append(change.Deleted ? change.Original[size_t(f)] : source.StoredValue(row, f));
            return values;
        };
        std::uint64_t affected = 0;
        try {
            auto& statement = prepared[shape];
            if (!statement)
                statement = std::make_unique<TStatement>(transaction, statementText(shape));
            int param = 0;
            for (const QVariant& value : setValues)
                statement->SetParam(param++, value);
            for (const QVariant* value : whereValues)
                statement->SetParam(param++, *value);
            affected = statement->Execute();
        } catch (const EDatabaseError& e) {
            throw EUpdateError(e.Message(), change.Deleted, rowValues());
        }
        if (affected == 0)
            throw EUpdateError(DataSetTexts::RecordNotFound(), change.Deleted, rowValues());
        if (affected > 1)
            throw EUpdateError(DataSetTexts::TooManyRecords(), change.Deleted, rowValues());
        ++statements;
    }
    prepared.clear();
    transaction.Commit();
    return statements;
}
