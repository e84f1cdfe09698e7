#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TSQLConnection;

/// A fresh database made from db/schema.sql for one test: a file opened by the embedded
/// engine, or, when TERVANE_TEST_MODE is "server", a database of the Firebird server that
/// scripts/test runs on loopback (TERVANE_TEST_SERVER), created as its DBA (ISC_USER and
/// ISC_PASSWORD) and used as the application's account `client` (its password in
/// TERVANE_TEST_CLIENT_PASSWORD, from scripts/lib.sh). Dropped at the end.
class TTestDatabase {
public:
    enum class TContent { Empty, Demo };

    /// Null, with the reason in `why`, when the server mode is asked for but no server is
    /// configured.
    static std::unique_ptr<TTestDatabase> Create(TContent content, QString* why);
    ~TTestDatabase();

    bool IsServer() const { return FServer; }
    /// The "Database" parameter for this database.
    QString DatabaseString() const { return FDatabase; }
    /// The password of the application's account `client` for this database (none embedded).
    QString ClientPassword() const;
    /// Points a connection at this database as the application's account.
    void Configure(TSQLConnection& connection) const;
    /// A connection of its own, as the application's account.
    std::unique_ptr<TSQLConnection> Connect() const;
    /// A connection as the DBA, for fixtures the application may not do (DDL, inserts).
    std::unique_ptr<TSQLConnection> ConnectAsDba() const;
    /// Runs statements (separated by ';') as the DBA.
    void Execute(const QString& script) const;
    /// First column of the first row of `sql`, read through a connection of its own.
    QVariant Scalar(const QString& sql) const;

private:
    TTestDatabase() = default;
    void ConfigureDba(TSQLConnection& connection) const;

    QTemporaryDir FDir;
    QString FDatabase;
    bool FServer = false;
};

/// In a test function (or initTestCase): a fresh database into `target`, or a skip with the
/// reason (a failure under CI, where the server must be there).
#define TERVANE_CREATE_DATABASE(target, content)                                        \
    do {                                                                                \
        QString why_;                                                                   \
        target = TTestDatabase::Create(content, &why_);                                 \
        if (!target) {                                                                  \
            if (qEnvironmentVariableIsSet("TERVANE_REQUIRE_SERVER"))                    \
                QFAIL(qPrintable(why_));                                                \
            QSKIP(qPrintable(why_));                                                    \
        }                                                                               \
    } while (false)

/// In a test function: a fresh database `db`.
#define TERVANE_DATABASE(db, content)                                                   \
    std::unique_ptr<TTestDatabase> db;                                                  \
    TERVANE_CREATE_DATABASE(db, content)
