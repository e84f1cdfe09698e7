/*
 * Checks how the connection module turns the configuration file, reached through a test prefix,
 * into its connection parameters: defaults on a first run, values read from the file, a rejected
 * dialect, empty account values. It also checks that the module owns one configuration and saves
 * it when destroyed, and what an unwritable or unreadable file leads to. Each test makes its own
 * TTestPrefix so files never carry over, and init routes every dialog message into FMessages so
 * each test can count what the operator would have seen.
 */
#include "testsupport/TestPrefix.h"
#include "testsupport/ConfigTestFiles.h"
#include "config/TervaneIniU.h"
#include "data/UDBExpressConnection.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/SQLConnection.h"
#include "platform/widgets/Dialogs.h"

#include <memory>

using namespace ConfigTestFiles;

namespace {

// Builds the full expected parameter list; only the database, account and dialect vary between
// cases, and the QStringList comparison also checks the order.
QStringList Parameters(const QString& database, const QString& user, const QString& password, const QString& dialect)
{
    return {
        QStringLiteral("DriverName=Interbase"),
        QStringLiteral("Database=") + database,
        QStringLiteral("RoleName=RoleName"),
        QStringLiteral("User_Name=") + user,
        QStringLiteral("Password=") + password,
        QStringLiteral("ServerCharSet="),
        QStringLiteral("SQLDialect=") + dialect,
        QStringLiteral("BlobSize=-1"),
        QStringLiteral("CommitRetain=False"),
        QStringLiteral("WaitOnLocks=True"),
        QStringLiteral("ErrorResourceFile="),
        QStringLiteral("LocaleCode=0000"),
        QStringLiteral("Interbase TransIsolation=ReadCommited"),
        QStringLiteral("Trim Char=False"),
    };
}

// A Windows path, which prefix.Local maps into the current test's folder.
const QString IniName = QStringLiteral("C:\\Tervane\\Tervane.ini");

} // namespace

class TestConnectionConfig : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so the message count starts at zero every time.
    void init()
    {
        Dialogs::Scripted().Shown = &FMessages;
        FMessages.clear();
    }
    // Detached after each test so no later dialog writes into a list that has been read.
    void cleanup() { Dialogs::Scripted().Shown = nullptr; }

    void parametersComeFromTheConfiguration_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("expected");
        // An empty QByteArray means no file is written at all.
        QTest::newRow("first run") << QByteArray()
                                   << Parameters(QStringLiteral("C:\\Tervane\\database\\data.gdb"), QStringLiteral("client"), QStringLiteral("vortem"), QStringLiteral("3"));
        QTest::newRow("server, dialect 1")
            << Crlf({QStringLiteral("[General]"), QStringLiteral("DBConnect=localhost:/srv/tervane/data.gdb"), QStringLiteral("UserName=gestion"),
                     QStringLiteral("Password=autre"), QStringLiteral("SQLDialect=1")})
            << Parameters(QStringLiteral("localhost:/srv/tervane/data.gdb"), QStringLiteral("gestion"), QStringLiteral("autre"), QStringLiteral("1"));
        // BaseServer and BaseName are joined with a colon, as "srv" and "D:\base\data.gdb" give
        // "srv:D:\base\data.gdb".
        QTest::newRow("server named apart")
            << Crlf({QStringLiteral("[General]"), QStringLiteral("BaseServer=srv"), QStringLiteral("BaseName=D:\\base\\data.gdb")})
            << Parameters(QStringLiteral("srv:D:\\base\\data.gdb"), QStringLiteral("client"), QStringLiteral("vortem"), QStringLiteral("3"));
        // Dialect 1 is accepted above but 2 is not, and the default 3 stays.
        QTest::newRow("invalid dialect keeps 3")
            << Crlf({QStringLiteral("[General]"), QStringLiteral("SQLDialect=2")})
            << Parameters(QStringLiteral("C:\\Tervane\\database\\data.gdb"), QStringLiteral("client"), QStringLiteral("vortem"), QStringLiteral("3"));
        // Empty UserName and Password give the same account as absent keys.
        QTest::newRow("empty account reads as the default")
            << Crlf({QStringLiteral("[General]"), QStringLiteral("UserName="), QStringLiteral("Password=")})
            << Parameters(QStringLiteral("C:\\Tervane\\database\\data.gdb"), QStringLiteral("client"), QStringLiteral("vortem"), QStringLiteral("3"));
    }

    void parametersComeFromTheConfiguration()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, expected);
        TTestPrefix prefix;
        // The folder has to exist for the module to write its configuration there.
        QDir().mkpath(prefix.Local(QStringLiteral("C:\\Tervane")));
        if (!ini.isEmpty())
            Write(prefix.Local(IniName), ini);
        TDBExpressConnection module(nullptr);
        QCOMPARE(module.Database->Params, expected);
        // Making the module reads the configuration but does not connect.
        QVERIFY(!module.Database->Connected());
        QVERIFY(FMessages.isEmpty());
    }

    void moduleOwnsTheConfigurationAndSavesIt()
    {
        TTestPrefix prefix;
        QDir().mkpath(prefix.Local(QStringLiteral("C:\\Tervane")));
        auto module = std::make_unique<TDBExpressConnection>(nullptr);
        const auto configurations = module->findChildren<TTervaneIni*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(configurations.size(), 1);
        // The key is absent while the module lives and written, with CRLF, only when it is
        // destroyed.
        QVERIFY(!Read(prefix.Local(IniName)).contains("SaveEtatsValue"));
        module.reset();
        QVERIFY(Read(prefix.Local(IniName)).contains("SaveEtatsValue=0\r\n"));
    }

    // A key missing from a configuration that cannot be written back: its values reach the
    // connection all the same, and the message says which database is used.
    void unwritableConfigurationIsApplied()
    {
        TTestPrefix prefix;
        const QString local = prefix.Local(IniName);
        Write(local, Crlf({QStringLiteral("[General]"), QStringLiteral("DBConnect=srv:/srv/tervane/data.gdb"),
                           QStringLiteral("UserName=gestion"), QStringLiteral("Password=s3cret")}));
        // Read-only, so writing back the missing keys fails while the read values are still
        // applied.
        MakeReadOnly(local);
        {
            TDBExpressConnection module(nullptr);
            QCOMPARE(module.Database->Params,
                     Parameters(QStringLiteral("srv:/srv/tervane/data.gdb"), QStringLiteral("gestion"), QStringLiteral("s3cret"), QStringLiteral("3")));
            QVERIFY(module.Configuration());
            // shown once, with the file and the database, never with the password
            QCOMPARE(FMessages.size(), 1);
            QVERIFY(FMessages[0].contains(local));
            QVERIFY(FMessages[0].endsWith(QStringLiteral("Base de données : srv:/srv/tervane/data.gdb")));
            QVERIFY(!FMessages[0].contains(QStringLiteral("s3cret")));
        }
    }

    // A configuration that cannot be read at all: the connection is left without a database,
    // never the built-in one.
    void unreadableConfigurationLeavesNoDatabase()
    {
        TTestPrefix prefix;
        const QString local = prefix.Local(IniName);
        // A folder made at the file's path makes the configuration unreadable.
        QVERIFY(QDir().mkpath(local));
        TDBExpressConnection module(nullptr);
        QVERIFY(!module.Configuration());
        QCOMPARE(module.Database->ParamValue(QStringLiteral("Database")), QString());
        // Not even the default database name appears in any parameter.
        QVERIFY(!module.Database->Params.join(u'\n').contains(QStringLiteral("data.gdb")));
        QCOMPARE(FMessages.size(), 1);
        QVERIFY(FMessages[0].startsWith(QStringLiteral("Impossible de lire le fichier de configuration %1 : ").arg(local)));
        QVERIFY(FMessages[0].endsWith(QStringLiteral("il n'en ouvre aucune.")));
        // nothing to open, and the connection says so
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, module.Database->Open());
    }

private:
    QStringList FMessages;
};

TERVANE_TEST_MAIN(TestConnectionConfig)
#include "tst_connectionconfig.moc"
