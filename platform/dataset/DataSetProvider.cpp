#include "platform/dataset/DataSetProvider.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/RowLoader.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/sql/Statement.h"

#include <QRegularExpression>
#include <memory>
#include <unordered_map>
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
    const int fieldCount = source.FieldCount();
    std::vector<TUpdateField> fields;
    fields.reserve(size_t(fieldCount));
    for (int f = 0; f < fieldCount; ++f) {
        const TField& field = source.Fields(f);
        fields.push_back({Identifier(ColumnOf(field, table), dialect), field.ProviderFlags.testFlag(TProviderFlag::pfInKey),
                          field.ProviderFlags.testFlag(TProviderFlag::pfInUpdate),
                          field.ProviderFlags.testFlag(TProviderFlag::pfInWhere), field.InexactOrigin});
    }
    const QString tableName = Identifier(table, dialect);

    TTransactionOptions options = connection.DefaultTransactionOptions();
    options.ReadOnly = false;
    TTransaction transaction(connection, options);
    // rows of the same shape share one prepared statement
    std::unordered_map<QString, std::unique_ptr<TStatement>> prepared;

    int statements = 0;
    // only the fields a statement can name are read
    std::vector<QVariant> original(static_cast<size_t>(fieldCount));
    std::vector<QVariant> current(static_cast<size_t>(fieldCount));
    for (const auto& [row, change] : source.ChangeLog()) {
        for (int f = 0; f < fieldCount; ++f) {
            const TUpdateField& field = fields[size_t(f)];
            if (field.Key || field.InWhere || field.InUpdate)
                original[size_t(f)] = source.OriginalValue(row, f);
            if (field.InUpdate && !change.Deleted)
                current[size_t(f)] = source.StoredValue(row, f);
        }
        const std::optional<TUpdateStatement> sql = UpdateSql(tableName, fields, UpdateMode, {change.Deleted, original, current});
        if (!sql)
            continue;

        // the row as the refusal names it, only needed when there is one
        const auto rowValues = [&, row = row, &change = change] {
            QVariantList values;
            for (int f = 0; f < fieldCount; ++f)
                values.append(change.Deleted ? source.OriginalValue(row, f) : source.StoredValue(row, f));
            return values;
        };
        std::uint64_t affected = 0;
        try {
            std::unique_ptr<TStatement>& statement = prepared[sql->Text];
            if (!statement)
                statement = std::make_unique<TStatement>(transaction, sql->Text);
            for (size_t p = 0; p < sql->Params.size(); ++p)
                statement->SetParam(int(p), sql->Params[p]);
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
