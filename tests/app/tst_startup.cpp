// The program's start-up: configuration, connection, window, event loop, and the order in
// which it all ends; a start without a suite, and a configuration that cannot be read or
// written back, which never lead to another database than the configured one.
#include "common/Globals.h"
#include "app/Startup.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestPrefix.h"
#include "db/DemoDatabase.h"
#include "editor/FoemMAJData.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/widgets/Dialogs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimer>
#include <memory>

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

// Every file of the prefix with its content, folders included (as empty content).
QMap<QString, QByteArray> Snapshot(const TTestPrefix& prefix)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(prefix.Path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(QDir(prefix.Path()).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

// A database of the suite at the built-in path C:\Tervane\database\data.gdb, which a start
// must never fall back to: a site's configuration names another one.
void InstallBuiltInDatabase(const TTestPrefix& prefix)
{
    TSQLConnection connection;
    connection.SetParamValue(QStringLiteral("Database"), prefix.Local(QStringLiteral("C:\\Tervane\\database\\data.gdb")));
    connection.SetParamValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    DemoDatabase::CreateWithSchema(connection);
    DemoDatabase::Fill(connection, DemoDatabase::TSize::Tests);
}

QString ClientPassword(const TTestDatabase& db)
{
    return db.IsServer() ? qEnvironmentVariable("TERVANE_TEST_CLIENT_PASSWORD", QStringLiteral("vortem")) : QString();
}

// Closes the wallet window once the event loop runs; true in `seen` when it was shown.
// Closes the wallet window once the event loop runs; true in `seen` when it was shown, and in
// `database`, when given, the database the shared connection names meanwhile. The timer lives
// as long as the caller keeps it: a start that never runs the event loop leaves nothing behind.
std::unique_ptr<QTimer> CloseWindowWhenShown(bool* seen, QString* database = nullptr)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [seen, database] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TFMAJData*>(w); window && window->isVisible()) {
                *seen = true;
                if (database && SharedSQLConnection)
                    *database = SharedSQLConnection->ParamValue(QStringLiteral("Database"));
                window->close();
            }
    });
    timer->start(0);
    return timer;
}

bool WalletWindowExists()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TFMAJData*>(w))
            return true;
    return false;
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
        const auto closer = CloseWindowWhenShown(&windowSeen);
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

    // No suite to work on: the operator reads where the program looked and how to get a demo
    // suite, and nothing is written, neither a registry key nor a file.
    void noSuite_data()
    {
        QTest::addColumn<QString>("registryKey");
        QTest::addColumn<QString>("installPath");
        QTest::addColumn<bool>("currentFolder");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("nothing installed")
            << QString() << QString() << false
            << QStringList{QStringLiteral("Aucune suite Tervane n'a été trouvée"), QStringLiteral("C:\\Tervane (<C:\\Tervane>)"),
                           QStringLiteral("puis C:\\Velmar (<C:\\Velmar>), celui de l'ancienne génération de la suite"),
                           QStringLiteral("la valeur InstallPath de HKEY_CURRENT_USER\\software\\Velmar n'en nomme pas d'autre")};
        QTest::newRow("previous generation's folder named, missing")
            << QStringLiteral("software\\Velmar") << QStringLiteral("D:\\Velmar") << false
            << QStringList{QStringLiteral("Aucune suite Tervane n'a été trouvée"), QStringLiteral("C:\\Tervane (<C:\\Tervane>)"),
                           QStringLiteral("D:\\Velmar (<D:\\Velmar>) que nomme la valeur InstallPath de HKEY_CURRENT_USER\\software\\Velmar")};
        QTest::newRow("installation folder named, missing")
            << QStringLiteral("software\\Tervane") << QStringLiteral("D:\\Tervane") << true
            << QStringList{QStringLiteral("Le dossier d'installation de la suite Tervane n'a pas été trouvé"),
                           QStringLiteral("D:\\Tervane (<D:\\Tervane>), que nomme la valeur InstallPath de "
                                          "HKEY_CURRENT_USER\\software\\Tervane, n'existe pas.")};
    }
    void noSuite()
    {
        QFETCH(QString, registryKey);
        QFETCH(QString, installPath);
        QFETCH(bool, currentFolder);
        QFETCH(QStringList, told);
        TTestPrefix prefix;
        if (currentFolder)
            QVERIFY(QDir().mkpath(prefix.Local(QStringLiteral("C:\\Tervane"))));
        if (!registryKey.isEmpty()) {
            QFile userReg(prefix.Path() + QStringLiteral("/user.reg"));
            QVERIFY(userReg.open(QIODevice::WriteOnly));
            userReg.write(QStringLiteral("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\%1]\r\n\"InstallPath\"=\"%2\"\r\n")
                              .arg(registryKey, QString(installPath).replace(QStringLiteral("\\"), QStringLiteral("\\\\")))
                              .toLatin1());
        }
        const QMap<QString, QByteArray> before = Snapshot(prefix);
        QStringList shown;
        Dialogs::Scripted().Shown = &shown;
        const int result = RunProgram(*static_cast<TApplication*>(qApp));
        Dialogs::Scripted().Shown = nullptr;
        QCOMPARE(result, 1);
        QVERIFY(!WalletWindowExists());
        QCOMPARE(shown.size(), 1);
        for (QString part : told + QStringList{QStringLiteral("tervane-demo-db --suite"), QStringLiteral("Rien n'a été écrit.")}) {
            for (const QString& path : {QStringLiteral("C:\\Tervane"), QStringLiteral("C:\\Velmar"), QStringLiteral("D:\\Velmar"),
                                        QStringLiteral("D:\\Tervane")})
                part.replace(u'<' + path + u'>', prefix.Local(path));
            QVERIFY2(shown.first().contains(part), qPrintable(part + QStringLiteral("\n not in:\n") + shown.first()));
        }
        QCOMPARE(Snapshot(prefix), before);
    }

    // The window's icon comes from the program's own resources, every size of it: the
    // installed theme's icon is not there when the program runs from its build tree.
    void windowIconFromTheProgram()
    {
        TTestPrefix prefix;
        Dialogs::Scripted().Shown = nullptr;
        RunProgram(*static_cast<TApplication*>(qApp));
        const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    }

    // A configuration that cannot be read at all (a folder in its place, a NUL byte after
    // which nothing would be read): the operator is told, and no database is opened, least of
    // all the built-in one, which is there.
    void unreadableConfigurationOpensNothing_data()
    {
        QTest::addColumn<bool>("folderInItsPlace");
        QTest::newRow("a folder in its place") << true;
        QTest::newRow("a NUL byte") << false;
    }
    void unreadableConfigurationOpensNothing()
    {
        QFETCH(bool, folderInItsPlace);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TTestPrefix prefix;
        InstallBuiltInDatabase(prefix);
        const QString ini = prefix.Local(QStringLiteral("C:\\Tervane\\Tervane.ini"));
        if (folderInItsPlace) {
            QVERIFY(QDir().mkpath(ini));
        } else {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("[General]\r\nUserName=client\r\n") + QByteArray(1, '\0') + QByteArray("\r\n")
                       + QStringLiteral("DBConnect=%1\r\nPassword=%2\r\n").arg(db->DatabaseString(), ClientPassword(*db)).toLatin1());
        }
        QStringList shown;
        Dialogs::Scripted().Shown = &shown;
        bool windowSeen = false;
        const auto closer = CloseWindowWhenShown(&windowSeen);
        const int result = RunProgram(*static_cast<TApplication*>(qApp));
        Dialogs::Scripted().Shown = nullptr;
        SharedSQLConnection = nullptr;
        QVERIFY(!windowSeen);
        QCOMPARE(result, 1);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("Impossible de lire le fichier de configuration %1 : ").arg(ini)), qPrintable(shown.first()));
        QVERIFY2(shown.first().contains(QStringLiteral("le programme ne sait pas quelle base de données ouvrir : il n'en ouvre aucune.")),
                 qPrintable(shown.first()));
    }

    // A key missing from a configuration that cannot be written back (read-only): what the
    // file holds is applied all the same, the window works on the configured database, and
    // the operator is told the file could not be written, with the database in use.
    void unwritableConfigurationIsApplied()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TTestPrefix prefix;
        InstallBuiltInDatabase(prefix);
        InstallSuite(prefix, db->DatabaseString(), ClientPassword(*db));
        const QString ini = prefix.Local(QStringLiteral("C:\\Tervane\\Tervane.ini"));
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        const QString content = ReadIni(prefix);
        QStringList shown;
        Dialogs::Scripted().Shown = &shown;
        bool windowSeen = false;
        QString database;
        const auto closer = CloseWindowWhenShown(&windowSeen, &database);
        const int result = RunProgram(*static_cast<TApplication*>(qApp));
        Dialogs::Scripted().Shown = nullptr;
        SharedSQLConnection = nullptr;
        QVERIFY(windowSeen);
        QCOMPARE(result, 0);
        QCOMPARE(database, db->DatabaseString());
        QVERIFY(!shown.isEmpty());
        QVERIFY2(shown.first().startsWith(QStringLiteral("Impossible d'écrire le fichier de configuration %1 : ").arg(ini)), qPrintable(shown.first()));
        QVERIFY2(shown.first().endsWith(QStringLiteral("Base de données : %1").arg(db->DatabaseString())), qPrintable(shown.first()));
        // and again when the configuration is saved at the end; the file is as it was
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown[1].startsWith(QStringLiteral("Impossible d'enregistrer la configuration dans le fichier ")), qPrintable(shown[1]));
        QCOMPARE(ReadIni(prefix), content);
    }
};

TERVANE_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
