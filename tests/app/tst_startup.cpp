// The program's start-up: configuration, connection, window, event loop, and the order in
// which it all ends.
#include "common/Globals.h"
#include "app/Startup.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestPrefix.h"
#include "editor/FoemMAJData.h"
#include "platform/sql/SQLQuery.h"
#include "platform/widgets/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

// The suite installed in the prefix (or a configuration in another folder of it), its INI
// naming `database` and the account.
void InstallSuite(const TTestPrefix& prefix, const QString& database, const QString& password,
                  const QString& folder = QStringLiteral("C:\\Tervane"))
{
    QVERIFY(QDir().mkpath(prefix.Local(folder)));
    QFile ini(prefix.Local(folder + QStringLiteral("\\Tervane.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[General]\r\nDBConnect=%1\r\nUserName=client\r\nPassword=%2\r\n").arg(database, password).toLatin1());
}

QString ReadIni(const TTestPrefix& prefix, const QString& folder = QStringLiteral("C:\\Tervane"))
{
    QFile ini(prefix.Local(folder + QStringLiteral("\\Tervane.ini")));
    return ini.open(QIODevice::ReadOnly) ? QString::fromLatin1(ini.readAll()) : QString();
}

QString ClientPassword(const TTestDatabase& db)
{
    return db.IsServer() ? qEnvironmentVariable("TERVANE_TEST_CLIENT_PASSWORD", QStringLiteral("vortem")) : QString();
}

// Closes the wallet window once the event loop runs; true in `seen` when it was shown.
void CloseWindowWhenShown(bool* seen)
{
    QTimer::singleShot(0, [seen] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TFMAJData*>(w); window && window->isVisible()) {
                *seen = true;
                window->close();
            }
    });
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void unreachableDatabaseEndsBeforeTheWindowShows()
    {
        TTestPrefix prefix;
        InstallSuite(prefix, QStringLiteral("C:\\Tervane\\database\\absent.gdb"), QString());
        QStringList shown;
        Dialogs::Scripted().Shown = &shown;
        const int result = RunProgram(*static_cast<TApplication*>(qApp));
        Dialogs::Scripted().Shown = nullptr;
        QCOMPARE(result, 1);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(QStringLiteral("absent.gdb")), qPrintable(shown.first()));
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TFMAJData*>(w));
        SharedSQLConnection = nullptr;
    }

    void runsUntilTheWindowClosesThenSavesTheConfiguration()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TTestPrefix prefix;
        InstallSuite(prefix, db->DatabaseString(), db->ClientPassword());
        QStringList shown;
        Dialogs::Scripted().Shown = &shown;
        bool windowSeen = false;
        QTimer::singleShot(0, [&windowSeen] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<TFMAJData*>(w); window && window->isVisible()) {
                    windowSeen = true;
                    // the shared connection is the module's, filled before the window was built
                    QVERIFY(SharedSQLConnection);
                    QCOMPARE(window->SQLQuery1->SQLConnection, SharedSQLConnection);
                    window->close();
                }
        });
        const int result = RunProgram(*static_cast<TApplication*>(qApp));
        Dialogs::Scripted().Shown = nullptr;
        QCOMPARE(result, 0);
        QVERIFY(windowSeen);
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'\n')));
        // the configuration component, owned by the module, saved when the module went
        QVERIFY2(ReadIni(prefix).contains(QStringLiteral("SaveEtatsValue=0")), qPrintable(ReadIni(prefix)));
        SharedSQLConnection = nullptr;
    }

    // The folder named on the command line: its Tervane.ini names the database, while the
    // installation folder's names one that does not exist; given as a path of the suite or
    // as a local folder.
    void configurationFolder_data()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("suite path") << false;
        QTest::newRow("local folder") << true;
    }
    void configurationFolder()
    {
        QFETCH(bool, local);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TTestPrefix prefix;
        InstallSuite(prefix, QStringLiteral("C:\\Tervane\\database\\absent.gdb"), QString());
        const QString site = QStringLiteral("C:\\Site");
        InstallSuite(prefix, db->DatabaseString(), ClientPassword(*db), site);
        const QString installed = ReadIni(prefix);
        QStringList shown;
        Dialogs::Scripted().Shown = &shown;
        bool windowSeen = false;
        CloseWindowWhenShown(&windowSeen);
        const int result = RunProgram(*static_cast<TApplication*>(qApp), local ? prefix.Local(site) : site);
        Dialogs::Scripted().Shown = nullptr;
        SharedSQLConnection = nullptr;
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'\n')));
        QCOMPARE(result, 0);
        QVERIFY(windowSeen);
        // the configuration saved where it was read; the installation folder's left alone
        QVERIFY2(ReadIni(prefix, site).contains(QStringLiteral("SaveEtatsValue=0")), qPrintable(ReadIni(prefix, site)));
        QCOMPARE(ReadIni(prefix), installed);
    }
};

TERVANE_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
