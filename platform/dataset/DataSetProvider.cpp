#include "platform/dataset/DataSetProvider.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/RowLoader.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/sql/Statement.h"

#include <QRegularExpression>
#include <ibase.h>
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

// A failure of the connection, the attachment or the engine concerns no change in
// particular; anything else raised while a change's statement is prepared, filled or run
// is that change's refusal.
bool RefusesOneChange(const EDatabaseError& error)
{
    const auto* engine = dynamic_cast<const EFirebirdError*>(&error);
    return !engine || !engine->IsSessionFailure();
}

// The row as the refusals name it: its key as loaded, else its place in the dataset.
QString RowName(const TUpdateBatch& batch, const TBatchChange& change)
{
    QStringList parts;
    for (size_t f = 0; f < batch.Columns.size(); ++f)
        if (batch.Columns[f].Key)
            parts.append(batch.Fields[f].FieldName() + QStringLiteral(" = ") + FormatFieldValue(batch.OriginalValue(change, int(f))));
    return parts.isEmpty() ? QStringLiteral("enregistrement %1").arg(change.Row + 1) : parts.join(QStringLiteral(", "));
}

QString RefusalsText(const TUpdateBatch& batch, const std::vector<TUpdateFailure>& failures)
{
    if (failures.size() == 1)
        return failures.front().Reason;
    constexpr size_t Named = 3;
    QStringList lines{QStringLiteral("%1 modifications ont été refusées :").arg(failures.size())};
    for (size_t i = 0; i < failures.size() && i < Named; ++i)
        lines.append(QStringLiteral("– %1%2 : %3")
                         .arg(RowName(batch, *batch.Find(failures[i].Row)),
                              failures[i].Deleted ? QStringLiteral(" (suppression)") : QString(), failures[i].Reason));
    if (failures.size() > Named)
        lines.append(QStringLiteral("… et %1 autre(s).").arg(failures.size() - Named));
    return lines.join(u'\n');
}

} // namespace

TSQLConnection& TDataSetProvider::Connection() const
{
    return *Query().SQLConnection;
}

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

void TDataSetProvider::Fill(TRowLoader& loader, const QString& commandText, const std::atomic<bool>* stop)
{
    const QString sql = StatementText(commandText);
    TSQLQuery& query = Query();
    TTransactionOptions options = query.SQLConnection->DefaultTransactionOptions();
    options.ReadOnly = query.ReadOnly;
    TTransaction transaction(*query.SQLConnection, options);
    TStatement statement(transaction, sql);
    if (!statement.HasCursor())
        throw EDatabaseError(QStringLiteral("L'instruction ne renvoie pas de lignes"));
    loader.Load(statement, stop);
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

TUpdateBatch TDataSetProvider::MakeUpdateBatch(const TClientDataSet& source) const
{
    const QString table = UpdateTableName(Query().SQL);
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("Impossible de trouver la table à mettre à jour dans l'instruction"));
    const int dialect = Connection().Dialect();

    TUpdateBatch batch;
    batch.Table = Identifier(table, dialect);
    batch.Mode = UpdateMode;
    batch.LockTimeout = LockTimeout;
    // a field's column and flags are the same for every row: worked out once
    const int fieldCount = source.FieldCount();
    batch.Fields.reserve(size_t(fieldCount));
    for (int f = 0; f < fieldCount; ++f) {
        const TField& field = source.Fields(f);
        TField copy(nullptr, field.FieldName(), field.DataType(), field.Size(), field.Precision());
        copy.ProviderFlags = field.ProviderFlags;
        batch.Fields.push_back(std::move(copy));
        const TUpdateField column{Identifier(ColumnOf(field, table), dialect), field.ProviderFlags.testFlag(TProviderFlag::pfInKey),
                                  field.ProviderFlags.testFlag(TProviderFlag::pfInUpdate),
                                  field.ProviderFlags.testFlag(TProviderFlag::pfInWhere), field.InexactOrigin};
        if (column.Key || column.InWhere || column.InUpdate)
            batch.Used.push_back(f);
        batch.Columns.push_back(column);
    }
    batch.Changes.reserve(source.ChangeLog().size());
    for (const auto& [row, change] : source.ChangeLog()) {
        TBatchChange copy{row, change.Deleted, {}, {}};
        copy.Original.reserve(batch.Used.size());
        for (const int f : batch.Used)
            copy.Original.push_back(source.OriginalValue(row, f));
        if (!change.Deleted) {
            copy.Current.reserve(batch.Used.size());
            for (const int f : batch.Used)
                copy.Current.push_back(batch.Columns[size_t(f)].InUpdate ? source.StoredValue(row, f) : QVariant());
        }
        batch.Changes.push_back(std::move(copy));
    }
    return batch;
}

int TDataSetProvider::ApplyBatch(TSQLConnection& connection, const TUpdateBatch& batch, const TWorkControl& control)
{
    TTransactionOptions options = connection.DefaultTransactionOptions();
    options.ReadOnly = false;
    if (batch.LockTimeout > 0)
        options.LockTimeout = batch.LockTimeout;
    TTransaction transaction(connection, options);
    // rows of the same shape share one prepared statement
    std::unordered_map<QString, std::unique_ptr<TStatement>> prepared;

    int statements = 0;
    std::vector<TUpdateFailure> failures;
    // by field index, as UpdateSql reads them: only the fields the batch carries are set
    std::vector<QVariant> original(batch.Fields.size());
    std::vector<QVariant> current(batch.Fields.size());
    for (const TBatchChange& change : batch.Changes) {
        // a stop between two statements, where the engine's cancel has nothing to stop, ends
        // the work all the same; the transaction's end rolls everything back
        if (control.StopRequested())
            throw EFirebirdError::Cancelled(QStringLiteral("execute"));
        for (size_t u = 0; u < batch.Used.size(); ++u) {
            original[size_t(batch.Used[u])] = change.Original[u];
            if (!change.Deleted)
                current[size_t(batch.Used[u])] = change.Current[u];
        }
        const std::optional<TUpdateStatement> sql = UpdateSql(batch.Table, batch.Columns, batch.Mode, {change.Deleted, original, current});
        if (!sql)
            continue;

        const auto refuse = [&](TUpdateFailureKind kind, const QString& reason) {
            failures.push_back({change.Row, change.Deleted, kind, reason});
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
            if (!RefusesOneChange(e))
                throw;
            // the engine undid the statement alone: the transaction goes on with the others
            const auto* engine = dynamic_cast<const EFirebirdError*>(&e);
            refuse(engine && engine->IsLockConflict() ? TUpdateFailureKind::Locked : TUpdateFailureKind::Rejected, e.Message());
            control.Advance();
            continue;
        }
        control.Advance();
        // A statement that changed several rows stays in the transaction until the rollback:
        // a later change of those same rows may then be reported as not found.
        if (affected == 0)
            refuse(TUpdateFailureKind::NotFound, DataSetTexts::RecordNotFound());
        else if (affected > 1)
            refuse(TUpdateFailureKind::TooMany, DataSetTexts::TooManyRecords());
        else
            ++statements;
    }
    prepared.clear();
    if (!failures.empty()) {
        transaction.Rollback();
        QString message = RefusalsText(batch, failures);
        throw EUpdateErrors(std::move(message), std::move(failures));
    }
    if (control.StopRequested())
        throw EFirebirdError::Cancelled(QStringLiteral("commit"));
    try {
        transaction.Commit();
    } catch (const EFirebirdError& e) {
        // the server may have committed before its answer was lost
        if (e.IsConnectionLost())
            throw ECommitInDoubt(e.Message());
        throw;
    }
    return statements;
}

std::vector<TCurrentValues> TDataSetProvider::ReadCurrentValues(TSQLConnection& connection, const TUpdateBatch& batch,
                                                                const std::vector<std::uint32_t>& rows)
{
    std::vector<int> keys, written;
    QStringList columns;
    for (size_t f = 0; f < batch.Columns.size(); ++f) {
        if (batch.Columns[f].Key)
            keys.push_back(int(f));
        if (batch.Columns[f].InUpdate) {
            written.push_back(int(f));
            columns.append(batch.Columns[f].Column);
        }
    }
    if (keys.empty())
        throw EDatabaseError(QStringLiteral("Aucun champ ne permet de retrouver l'enregistrement à mettre à jour"));
    const QString selected = columns.isEmpty() ? QStringLiteral("1") : columns.join(QStringLiteral(", "));

    TTransactionOptions options = connection.DefaultTransactionOptions();
    options.ReadOnly = true;
    TTransaction transaction(connection, options);
    // a null key makes another condition, so another statement
    std::unordered_map<QString, std::unique_ptr<TStatement>> prepared;
    std::vector<TCurrentValues> result;
    result.reserve(rows.size());
    for (const std::uint32_t row : rows) {
        const TBatchChange* change = batch.Find(row);
        if (!change)
            throw EDatabaseError(QStringLiteral("L'enregistrement %1 n'a pas de modification en attente").arg(row));
        QStringList conditions;
        std::vector<QVariant> params;
        for (const int f : keys) {
            const QString& column = batch.Columns[size_t(f)].Column;
            const QVariant value = batch.OriginalValue(*change, f);
            if (value.isValid()) {
                conditions.append(column + QStringLiteral(" = ?"));
                params.push_back(value);
            } else {
                conditions.append(column + QStringLiteral(" is null"));
            }
        }
        const QString text = QStringLiteral("select %1 from %2 where %3").arg(selected, batch.Table, conditions.join(QStringLiteral(" and ")));
        std::unique_ptr<TStatement>& statement = prepared[text];
        if (!statement) {
            statement = std::make_unique<TStatement>(transaction, text);
            for (size_t c = 0; c < written.size(); ++c)
                if (batch.Fields[size_t(written[c])].DataType() == TFieldType::FMTBcd)
                    statement->CoerceToDecimal(int(c), batch.Fields[size_t(written[c])].Size());
        }
        for (size_t p = 0; p < params.size(); ++p)
            statement->SetParam(int(p), params[p]);
        TCurrentValues values;
        values.Row = row;
        values.Values.resize(batch.Fields.size());
        statement->Open();
        values.Exists = statement->Fetch();
        if (values.Exists)
            for (size_t c = 0; c < written.size(); ++c)
                if (!statement->IsNull(int(c)))
                    values.Values[size_t(written[c])] = batch.Fields[size_t(written[c])].Coerce(statement->Value(int(c)));
        statement->CloseCursor();
        result.push_back(std::move(values));
    }
    prepared.clear();
    transaction.Commit();
    return result;
}
