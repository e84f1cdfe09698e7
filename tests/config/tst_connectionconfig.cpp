#include "testsupport/TestPrefix.h"
#include "testsupport/ConfigTestFiles.h"
#include "config/TervaneIniU.h"
#include "data/UDBExpressConnection.h"
#include "platform/sql/SQLConnection.h"
#include "platform/widgets/Dialogs.h"

#include <memory>

using namespace ConfigTestFiles;

namespace {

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

const QString IniName = QStringLiteral("C:\\Tervane\\Tervane.ini");

} // namespace

class TestConnectionConfig : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        Dialogs::Scripted().Shown = &FMessages;
        FMessages.clear();
    }
    void cleanup() { Dialogs::Scripted().Shown = nullptr; }

    void parametersComeFromTheConfiguration_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first run") << QByteArray()
                                   << Parameters(QStringLiteral("C:\\Tervane\\database\\data.gdb"), QStringLiteral("client"), QStringLiteral("vortem"), QStringLiteral("3"));
        QTest::newRow("server, dialect 1")
            << Crlf({QStringLiteral("[General]"), QStringLiteral("DBConnect=localhost:/srv/tervane/data.gdb"), QStringLiteral("UserName=gestion"),
                     QStringLiteral("Password=autre"), QStringLiteral("SQLDialect=1")})
            << Parameters(QStringLiteral("localhost:/srv/tervane/data.gdb"), QStringLiteral("gestion"), QStringLiteral("autre"), QStringLiteral("1"));
        QTest::newRow("server named apart")
            << Crlf({QStringLiteral("[General]"), QStringLiteral("BaseServer=srv"), QStringLiteral("BaseName=D:\\base\\data.gdb")})
            << Parameters(QStringLiteral("srv:D:\\base\\data.gdb"), QStringLiteral("client"), QStringLiteral("vortem"), QStringLiteral("3"));
        QTest::newRow("invalid dialect keeps 3")
            << Crlf({QStringLiteral("[General]"), QStringLiteral("SQLDialect=2")})
            << Parameters(QStringLiteral("C:\\Tervane\\database\\data.gdb"), QStringLiteral("client"), QStringLiteral("vortem"), QStringLiteral("3"));
        QTest::newRow("empty account reads as the default")
            << Crlf({QStringLiteral("[General]"), QStringLiteral("UserName="), QStringLiteral("Password=")})
            << Parameters(QStringLiteral("C:\\Tervane\\database\\data.gdb"), QStringLiteral("client"), QStringLiteral("vortem"), QStringLiteral("3"));
    }

    void parametersComeFromTheConfiguration()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, expected);
        TTestPrefix prefix;
        QDir().mkpath(prefix.Local(QStringLiteral("C:\\Tervane")));
        if (!ini.isEmpty())
            Write(prefix.Local(IniName), ini);
        TDBExpressConnection module(nullptr);
        QCOMPARE(module.Database->Params, expected);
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
        QVERIFY(!Read(prefix.Local(IniName)).contains("SaveEtatsValue"));
        module.reset();
        QVERIFY(Read(prefix.Local(IniName)).contains("SaveEtatsValue=0\r\n"));
    }

    void failedConfigurationLeavesTheBuiltInParameters()
    {
        TTestPrefix prefix;
        const QString local = prefix.Local(IniName);
        Write(local, Crlf({QStringLiteral("[General]"), QStringLiteral("UserName=gestion"), QStringLiteral("Password=s3cret")}));
        MakeReadOnly(local);
        TDBExpressConnection module(nullptr);
        QCOMPARE(module.Database->Params,
                 Parameters(QStringLiteral("c:\\Tervane\\database\\data.gdb"), QStringLiteral("client"), QStringLiteral("vortem"), QStringLiteral("3")));
        QVERIFY(module.findChildren<TTervaneIni*>().isEmpty());
        // the creation error is shown once, with the file, never with the password
        QCOMPARE(FMessages.size(), 1);
        QVERIFY(FMessages[0].contains(local));
        QVERIFY(!FMessages[0].contains(QStringLiteral("s3cret")));
    }

private:
    QStringList FMessages;
};

TERVANE_TEST_MAIN(TestConnectionConfig)
#include "tst_connectionconfig.moc"
