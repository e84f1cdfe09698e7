/*
 * Makes a fresh database for each test and drops it again. Create chooses the embedded file or the
 * server from the environment, builds the Database string, and creates the schema, plus demo data
 * when asked, through a DBA connection. Every other method opens its own connection, either as the
 * DBA through ConfigureDba or as the account client through Configure, so nothing is shared
 * between calls.
 */
#include "TestDatabase.h"

#include "TestPrefix.h"
#include "db/DemoDatabase.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/Statement.h"

#include <QDir>

std::unique_ptr<TTestDatabase> TTestDatabase::Create(TContent content, QString* why)
{
    std::unique_ptr<TTestDatabase> db(new TTestDatabase);
    // Only the exact value server selects the server; any other value, or none, means embedded.
    db->FServer = qEnvironmentVariable("TERVANE_TEST_MODE") == QStringLiteral("server");
    // FDir is a new temporary directory for each object, so each database has its own file.
    const QString file = db->FDir.path() + QStringLiteral("/test.fdb");
    if (db->FServer) {
        const QString server = qEnvironmentVariable("TERVANE_TEST_SERVER");
        // why is written only on these two failures, and there it must not be null.
        if (server.isEmpty()) {
            *why = QStringLiteral("no Firebird server: scripts/test starts one and sets TERVANE_TEST_SERVER");
            return nullptr;
        }
        if (qEnvironmentVariableIsEmpty("TERVANE_TEST_CLIENT_PASSWORD")) {
            *why = QStringLiteral("no password for the account client: scripts/test sets TERVANE_TEST_CLIENT_PASSWORD");
            return nullptr;
        }
        // the server writes the file: it runs as another account than the test
        QFile::setPermissions(db->FDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                   | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        // For instance, server localhost/3051 gives localhost/3051:<dir>/test.fdb.
        db->FDatabase = server + u':' + file;
    } else {
        db->FDatabase = file;
    }
    // If creating the schema throws, db is destroyed on the way out, and its destructor tries to
    // drop the half-made database.
    TSQLConnection dba;
    db->ConfigureDba(dba);
    DemoDatabase::CreateWithSchema(dba);
    if (content == TContent::Demo)
        DemoDatabase::Fill(dba, DemoDatabase::TSize::Tests, 7);
    return db;
}

TTestDatabase::~TTestDatabase()
{
    // A destructor must not throw, so a failed drop of a std::exception kind only logs a warning.
    try {
        TSQLConnection dba;
        ConfigureDba(dba);
        dba.DropDatabase();
    } catch (const std::exception& e) {
        qWarning("could not drop the test database: %s", e.what());
    }
}

void TTestDatabase::ConfigureDba(TSQLConnection& connection) const
{
    connection.SetParamValue(QStringLiteral("Database"), FDatabase);
    // the server takes the DBA from ISC_USER/ISC_PASSWORD; the embedded engine trusts the name
    if (!FServer)
        connection.SetParamValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
}

void TTestDatabase::Configure(TSQLConnection& connection) const
{
    connection.SetParamValue(QStringLiteral("Database"), FDatabase);
    connection.SetParamValue(QStringLiteral("User_Name"), QStringLiteral("client"));
    // In embedded mode this sets an empty password, as ClientPassword gives none.
    connection.SetParamValue(QStringLiteral("Password"), ClientPassword());
}

QString TTestDatabase::ClientPassword() const
{
    // the embedded engine trusts the name; the server's account has the password scripts/lib.sh gives it
    return FServer ? qEnvironmentVariable("TERVANE_TEST_CLIENT_PASSWORD") : QString();
}

std::unique_ptr<TSQLConnection> TTestDatabase::Connect() const
{
    auto connection = std::make_unique<TSQLConnection>();
    Configure(*connection);
    return connection;
}

std::unique_ptr<TSQLConnection> TTestDatabase::ConnectAsDba() const
{
    auto connection = std::make_unique<TSQLConnection>();
    ConfigureDba(*connection);
    return connection;
}

void TTestDatabase::Execute(const QString& script) const
{
    // The DBA connection lives only for this call and is released on return.
    auto dba = ConnectAsDba();
    DemoDatabase::RunScript(*dba, script);
}

QVariant TTestDatabase::Scalar(const QString& sql) const
{
    auto connection = ConnectAsDba();
    TTransaction transaction(*connection);
    TStatement statement(transaction, sql);
    statement.Open();
    QVariant value;
    // When there is no row, value stays an invalid QVariant.
    if (statement.Fetch())
        value = statement.Value(0);
    statement.CloseCursor();
    transaction.Commit();
    return value;
}
