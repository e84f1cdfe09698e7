/*
 * Runs SQL text through a client dataset that, once attached to a database connection, owns a
 * provider and a source query of its own. Each OpenSQL or ExecuteSQL call first resets the dataset
 * (closed, filter and indexes dropped), then sets CommandText and opens or executes it. SetActive
 * and Execute bind the owned provider again before they delegate, so the provider from
 * AttachSQLConnection is in place whenever the dataset is opened or executed.
 */
#include "data/QRVClientDataSet.h"

#include "common/Globals.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"

TQRVClientDataSet::TQRVClientDataSet(QObject* owner) : TClientDataSet(owner) {}

void TQRVClientDataSet::ExecuteSQL(const QString& SQL)
{
    ResetDataSet();
    CommandText = SQL;
    Execute();
}

void TQRVClientDataSet::OpenSQL(const QString& SQL)
{
    ResetDataSet();
    CommandText = SQL;
    Open();
}

void TQRVClientDataSet::SetText(const QString& Value)
{
    Close();
    CommandText = Value;
}

QString TQRVClientDataSet::GetText() const
{
    return CommandText;
}

// Value is set to Null before the query runs, so it stays Null when the result has no row or no
// column.
void TQRVClientDataSet::GetSQLValue(const QString& SQL, QVariant& Value)
{
    Value = QVariant();
    OpenSQL(SQL);
    if (RecordCount() > 0 && FieldCount() > 0)
        Value = Fields(0).Value();
}

void TQRVClientDataSet::ResetDataSet()
{
    Close();
    SetFilter(QString());
    SetFiltered(false);
    IndexDefs.Clear();
    SetIndexName(QString());
}

void TQRVClientDataSet::AttachConnection(QObject* connection)
{
    if (auto* sqlConnection = qobject_cast<TSQLConnection*>(connection))
        AttachSQLConnection(sqlConnection);
}

void TQRVClientDataSet::AttachSQLConnection(TSQLConnection* connection)
{
    // The provider and the query are created with this dataset as their QObject parent, and the
    // query is set as the provider's dataset.
    auto* provider = new TDataSetProvider(this);
    FOwnProvider = provider;
    provider->Options = TProviderOption::poAllowCommandText;
    BindProvider(provider);
    FOwnSQLQuery = new TSQLQuery(this);
    FOwnSQLQuery->SQLConnection = connection;
    provider->DataSet = FOwnSQLQuery;
}

void TQRVClientDataSet::BindProvider(TDataSetProvider* provider)
{
    FOwnProvider = provider;
    SetProvider(provider);
}

void TQRVClientDataSet::SetActive(bool active)
{
    if (active && FOwnProvider)
        BindProvider(FOwnProvider);
    TClientDataSet::SetActive(active);
}

void TQRVClientDataSet::Execute()
{
    if (FOwnProvider)
        BindProvider(FOwnProvider);
    TClientDataSet::Execute();
}

void ConnectDataSet(TQRVClientDataSet* DataSet)
{
    if (SharedSQLConnection)
        DataSet->AttachConnection(SharedSQLConnection);
}
