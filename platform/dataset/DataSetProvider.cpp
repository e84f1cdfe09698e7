/*
 * Runs a provider's query to fill a client dataset, and prepares and hands off the writing of its
 * change log. Query and StatementText guard every entry point: the query must have a connection.
 * Text given by the caller replaces the query's own only when poAllowCommandText is set, and it
 * then stays as the query's SQL. Fill and Execute each open a transaction of their own and commit
 * it once the statement is done. MakeUpdateBatch copies the dataset's fields and changes into a
 * TUpdateBatch, which ApplyBatch and ReadCurrentValues pass to TBatchWriter and
 * TCurrentValuesReader without the provider.
 */
#include "platform/dataset/DataSetProvider.h"

#include "platform/dataset/BatchWriter.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/CurrentValuesReader.h"
#include "platform/dataset/RowLoader.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/sql/Statement.h"

#include <QRegularExpression>
#include <vector>

namespace {

// Names are written as the statement described them; in dialect 3 anything but a plain
// upper-case identifier is quoted.
QString Identifier(const QString& name, int dialect)
{
    // An upper-case letter first, then upper-case letters, digits, _ or $: CLIENT_2 stays bare,
    // while Client or ORDER-LINE is quoted in dialect 3.
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    if (dialect < 3 || plain.match(name).hasMatch())
        return name;
    // Quotes inside the name are doubled within the surrounding quotes: a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A field's column in the update table is its origin column when the statement gave that table as
// its origin (compared case-insensitively). Otherwise it is the field name upper-cased, so a
// computed or joined field falls back to its own name.
QString ColumnOf(const TField& field, const QString& table)
{
    if (!field.OriginColumn.isEmpty() && field.OriginTable.compare(table, Qt::CaseInsensitive) == 0)
        return field.OriginColumn;
    return field.FieldName().toUpper();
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
        // The given text is stored in the query, so later calls without text, and
        // MakeUpdateBatch's search for the update table, use it.
        query.SQL = commandText;
    }
    // Checked after any replacement, so text that is empty or only blanks fails here rather than
    // at the engine.
    if (query.SQL.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Aucune instruction SQL n'a été indiquée"));
    return query.SQL;
}

void TDataSetProvider::Fill(TRowLoader& loader, const QString& commandText, const std::atomic<bool>* stop)
{
    const QString sql = StatementText(commandText);
    TSQLQuery& query = Query();
    // Starts from the connection's default options and changes only the read-only flag, as the
    // query asks.
    TTransactionOptions options = query.SQLConnection->DefaultTransactionOptions();
    options.ReadOnly = query.ReadOnly;
    TTransaction transaction(*query.SQLConnection, options);
    TStatement statement(transaction, sql);
    if (!statement.HasCursor())
        throw EDatabaseError(QStringLiteral("L'instruction ne renvoie pas de lignes"));
    // If Load throws, neither the cursor close nor the commit below is reached.
    loader.Load(statement, stop);
    statement.CloseCursor();
    transaction.Commit();
}

void TDataSetProvider::Execute(const QString& commandText)
{
    const QString sql = StatementText(commandText);
    TSQLQuery& query = Query();
    // Uses the one-argument transaction constructor, without Fill's read-only choice.
    TTransaction transaction(*query.SQLConnection);
    TStatement statement(transaction, sql);
    statement.Execute();
    transaction.Commit();
}

QString TDataSetProvider::UpdateTableName(const QString& sql)
{
    // Captures the first word after a whole-word from, in any case: either a quoted name with
    // doubled quotes inside it, or a plain identifier. The first match anywhere counts, so a from
    // in a subquery of the select list comes first. Examples: select * from Orders o gives ORDERS,
    // and from "Ma ""T""" gives Ma "T".
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_$]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = from.match(sql);
    if (!match.hasMatch())
        return {};
    const QString name = match.captured(1);
    if (name.startsWith(u'"'))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    // Unquoted names are upper-cased, the form Identifier leaves bare.
    return name.toUpper();
}

TUpdateBatch TDataSetProvider::MakeUpdateBatch(const TClientDataSet& source) const
{
    // Reads the query's current SQL, which includes any command text a previous Fill or Execute
    // stored there.
    const QString table = UpdateTableName(Query().SQL);
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("Impossible de trouver la table à mettre à jour dans l'instruction"));
    const int dialect = Connection().Dialect();

    TUpdateBatch batch;
    batch.Table = Identifier(table, dialect);
    batch.Mode = UpdateMode;
    batch.LockTimeout = LockTimeout;
    batch.BlockWrites = BlockWrites;
    // a field's column and flags are the same for every row: worked out once
    const int fieldCount = source.FieldCount();
    batch.Fields.reserve(size_t(fieldCount));
    for (int f = 0; f < fieldCount; ++f) {
        const TField& field = source.Fields(f);
        // The copy has no dataset, so its value accessors cannot be used; it carries only the
        // name, type, size, precision and provider flags.
        TField copy(nullptr, field.FieldName(), field.DataType(), field.Size(), field.Precision());
        copy.ProviderFlags = field.ProviderFlags;
        batch.Fields.push_back(std::move(copy));
        const TUpdateField column{Identifier(ColumnOf(field, table), dialect), field.ProviderFlags.testFlag(TProviderFlag::pfInKey),
                                  field.ProviderFlags.testFlag(TProviderFlag::pfInUpdate),
                                  field.ProviderFlags.testFlag(TProviderFlag::pfInWhere), field.InexactOrigin};
        // Used lists, in field order, the fields that any statement reads or writes, while Columns
        // keeps one entry per field so it can be indexed by field number.
        if (column.Key || column.InWhere || column.InUpdate)
            batch.Used.push_back(f);
        batch.Columns.push_back(column);
    }
    batch.Changes.reserve(source.ChangeLog().size());
    for (const auto& [row, change] : source.ChangeLog()) {
        // Changes keep the change log's order; each one carries the loaded values of the used
        // fields, for the key and where conditions.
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
    // The writer lives for this call only; its result is the number of statements run.
    return TBatchWriter(connection, batch, control).Apply();
}

std::vector<TCurrentValues> TDataSetProvider::ReadCurrentValues(TSQLConnection& connection, const TUpdateBatch& batch,
                                                                const std::vector<std::uint32_t>& rows)
{
    return TCurrentValuesReader(batch).Read(connection, rows);
}
