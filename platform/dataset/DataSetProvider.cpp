#include "platform/dataset/DataSetProvider.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/sql/Statement.h"

#include <QRegularExpression>
#include <map>
#include <memory>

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

void TDataSetProvider::Fill(TClientDataSet& target, const QString& commandText)
{
    const QString sql = StatementText(commandText);
    TSQLQuery& query = Query();
    TTransactionOptions options = query.SQLConnection->DefaultTransactionOptions();
    options.ReadOnly = query.ReadOnly;
    TTransaction transaction(*query.SQLConnection, options);
    TStatement statement(transaction, sql);
    if (!statement.HasCursor())
        throw EDatabaseError(QStringLiteral("L'instruction ne renvoie pas de lignes"));
    target.LoadRows(statement);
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

    TTransactionOptions options = connection.DefaultTransactionOptions();
    options.ReadOnly = false;
    TTransaction transaction(connection, options);
    std::map<QString, std::unique_ptr<TStatement>> prepared;

    int statements = 0;
    for (const auto& [row, change] : source.ChangeLog()) {
        QStringList assignments;
        QVariantList setValues;
        QStringList conditions;
        QVariantList whereValues;
        const auto addCondition = [&](const TField& field) {
            const QVariant original = change.Original[size_t(field.Index())];
            const QString column = Identifier(ColumnOf(field, table), dialect);
            if (!original.isValid()) {
                conditions.append(column + QStringLiteral(" is null"));
            } else {
                conditions.append(column + QStringLiteral(" = ?"));
                whereValues.append(original);
            }
        };
        for (int f = 0; f < source.FieldCount(); ++f) {
            const TField& field = source.Fields(f);
            const bool key = field.ProviderFlags.testFlag(TProviderFlag::pfInKey);
            const bool changed = !change.Deleted && source.StoredValue(row, f) != change.Original[size_t(f)];
            if (changed && field.ProviderFlags.testFlag(TProviderFlag::pfInUpdate)) {
                assignments.append(Identifier(ColumnOf(field, table), dialect) + QStringLiteral(" = ?"));
                setValues.append(source.StoredValue(row, f));
            }
            bool inWhere = key;
            switch (UpdateMode) {
            case TUpdateMode::upWhereAll:
                inWhere = key || field.ProviderFlags.testFlag(TProviderFlag::pfInWhere);
                break;
            case TUpdateMode::upWhereChanged:
                inWhere = key || (field.ProviderFlags.testFlag(TProviderFlag::pfInUpdate) && (changed || change.Deleted));
                break;
            case TUpdateMode::upWhereKeyOnly:
                break;
            }
            if (inWhere)
                addCondition(field);
        }
        if (!change.Deleted && assignments.isEmpty())
            continue;
        if (conditions.isEmpty())
            throw EDatabaseError(QStringLiteral("Aucun champ ne permet de retrouver l'enregistrement à mettre à jour"));

        QVariantList rowValues;
        for (int f = 0; f < source.FieldCount(); ++f)
            rowValues.append(change.Deleted ? change.Original[size_t(f)] : source.StoredValue(row, f));

        const QString sql = change.Deleted
            ? QStringLiteral("delete from %1 where %2").arg(Identifier(table, dialect), conditions.join(QStringLiteral(" and ")))
            : QStringLiteral("update %1 set %2 where %3")
                  .arg(Identifier(table, dialect), assignments.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" and ")));
        std::uint64_t affected = 0;
        try {
            auto& statement = prepared[sql];
            if (!statement)
                statement = std::make_unique<TStatement>(transaction, sql);
            const QVariantList values = setValues + whereValues;
            for (int i = 0; i < values.size(); ++i)
                statement->SetParam(i, values[i]);
            affected = statement->Execute();
        } catch (const EDatabaseError& e) {
            throw EUpdateError(e.Message(), change.Deleted, rowValues);
        }
        if (affected == 0)
            throw EUpdateError(DataSetTexts::RecordNotFound(), change.Deleted, rowValues);
        if (affected > 1)
            throw EUpdateError(DataSetTexts::TooManyRecords(), change.Deleted, rowValues);
        ++statements;
    }
    prepared.clear();
    transaction.Commit();
    return statements;
}
