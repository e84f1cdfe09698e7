// The demo database tool as a newcomer meets it: its help in French, its version, its
// mistakes told in French with status 2, and the demo suite made twice: the second time the
// tool says the suite exists and how to recreate it, touching nothing; --if-missing makes that
// no error, --force recreates it, and never a database the tool did not make.
#include "testsupport/TestPrefix.h"
#include "db/DemoDatabase.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/Statement.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Result of one run: ExitCode is -1 when the tool did not end normally or did not end at all,
// otherwise its exit status; Out and Err hold standard output and standard error as UTF-8 text.
struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Starts the tool built at TERVANE_DEMO_TOOL with the given arguments and waits up to two minutes.
// A run that does not end is killed and returned with ExitCode -1 and Err "(did not end)", so
// every comparison on it fails with that text visible.
TRun Tool(const QStringList& arguments)
{
    // Static, so one runtime folder serves every run of this test process and is removed when the
    // process ends; XDG_RUNTIME_DIR is pointed at it so runs do not use the session's own.
    static QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // the embedded engine needs no display, and gets no server's password
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ISC_USER", "ISC_PASSWORD"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(TERVANE_DEMO_TOOL), arguments);
    TRun run;
    // The second wait after kill() lets the process be reaped before the QProcess goes out of
    // scope.
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
        run.Err = QStringLiteral("(did not end)");
        return run;
    }
    // A crash gives -1, so it can never be taken for the statuses 0, 1 or 2 that the tests expect.
    run.ExitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    // Both streams are read only once the process has ended, so each holds everything the tool
    // wrote.
    run.Out = QString::fromUtf8(tool.readAllStandardOutput());
    run.Err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

// The file's time: a run that leaves the database alone does not even open it.
QDateTime Modified(const QString& path)
{
    // For a missing file, QFileInfo gives an invalid QDateTime, which then compares unequal to a
    // real time.
    return QFileInfo(path).lastModified();
}

} // namespace

class TestDemoTool : public QObject {
    Q_OBJECT
private slots:
    // The help must be wholly French, go to standard output with status 0, and list every option.
    // The 79-character bound keeps each line within an 80-column terminal.
    void help()
    {
        const TRun run = Tool({QStringLiteral("--help")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Err, QString());
        QVERIFY2(run.Out.startsWith(QStringLiteral("Utilisation : tervane-demo-db --suite [options]\n")), qPrintable(run.Out));
        for (const QString& part : {QStringLiteral("\nOptions :\n"), QStringLiteral("  --suite "), QStringLiteral("  --if-missing "),
                                    QStringLiteral("  --force "), QStringLiteral("  --prefix <dossier> "), QStringLiteral("  -h, --help "),
                                    QStringLiteral("  -v, --version ")})
            QVERIFY2(run.Out.contains(part), qPrintable(part));
        // Qt's own headings and descriptions are English
        for (const QString& english : {QStringLiteral("Usage:"), QStringLiteral("Options:"), QStringLiteral("Displays")})
            QVERIFY2(!run.Out.contains(english), qPrintable(english));
        // The text ends in a newline, so the split yields a final empty line, which passes the
        // bound.
        for (const QString& line : run.Out.split(u'\n'))
            QVERIFY2(line.size() <= 79, qPrintable(line));
    }

    void version()
    {
        const TRun run = Tool({QStringLiteral("--version")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Err, QString());
        // TERVANE_VERSION is joined to the literals at compile time, so it has to expand to a
        // string literal.
        QCOMPARE(run.Out, QStringLiteral("tervane-demo-db " TERVANE_VERSION "\n"));
    }

    // Each row gives the arguments, split on spaces, and the exact standard error expected. Usage
    // mistakes end with the hint to --help; the last two rows, a conflict and a bad size, end
    // without it.
    void mistakes_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("told");
        QTest::newRow("unknown option") << QStringLiteral("--suit") << QStringLiteral("Option inconnue : --suit\nAide : tervane-demo-db --help\n");
        QTest::newRow("value missing") << QStringLiteral("--suite --prefix")
                                       << QStringLiteral("L'option --prefix attend une valeur : --prefix <dossier>.\nAide : tervane-demo-db --help\n");
        QTest::newRow("value to a flag") << QStringLiteral("--suite=oui")
                                         << QStringLiteral("L'option --suite ne prend pas de valeur.\nAide : tervane-demo-db --help\n");
        // An empty row splits to no argument at all, so the tool receives only --prefix and its
        // folder.
        QTest::newRow("nothing to make") << QString() << QStringLiteral("Indiquez --suite ou --database.\nAide : tervane-demo-db --help\n");
        QTest::newRow("both answers to an existing base")
            << QStringLiteral("--suite --if-missing --force")
            << QStringLiteral("--if-missing et --force s'excluent : l'une garde la base existante, l'autre la remplace.\n");
        QTest::newRow("unknown size") << QStringLiteral("--suite --size grande") << QStringLiteral("Taille inconnue : grande\n");
    }
    // Every mistake must give status 2, print nothing on standard output and leave the prefix
    // folder empty, so nothing is made before the arguments are checked.
    void mistakes()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, told);
        QTemporaryDir prefix;
        // The prefix goes first, so "--suite --prefix" becomes "--prefix <folder> --suite
        // --prefix": the last --prefix is the one left without a value.
        const TRun run = Tool(QStringList{QStringLiteral("--prefix"), prefix.path()} + arguments.split(u' ', Qt::SkipEmptyParts));
        QCOMPARE(run.Err, told);
        QCOMPARE(run.ExitCode, 2);
        QCOMPARE(run.Out, QString());
        QVERIFY(QDir(prefix.path()).isEmpty());
    }

    // Four runs on one prefix: the first makes the suite; the second refuses with status 1;
    // --if-missing succeeds silently; --force remakes it. The file's time shows which runs wrote
    // it.
    void suiteMadeTwice()
    {
        QTemporaryDir prefix;
        const QStringList suite = {QStringLiteral("--prefix"), prefix.path(), QStringLiteral("--suite"), QStringLiteral("--size"),
                                   QStringLiteral("tests")};
        // The path where the tool puts the database under the prefix; the message below names it
        // both as this host path and as C:\Tervane\database\data.gdb.
        const QString database = prefix.path() + QStringLiteral("/drive_c/Tervane/database/data.gdb");
        const TRun first = Tool(suite);
        QVERIFY2(first.ExitCode == 0, qPrintable(first.Err));
        QVERIFY2(first.Out.startsWith(database + QStringLiteral(" : ")), qPrintable(first.Out));
        QVERIFY(QFileInfo(prefix.path() + QStringLiteral("/drive_c/Tervane/Tervane.ini")).isFile());
        const QDateTime made = Modified(database);

        // again: told, not the engine's "File exists", and nothing touched
        const TRun second = Tool(suite);
        QCOMPARE(second.ExitCode, 1);
        QCOMPARE(second.Out, QString());
        // %1 is the host path of the database and %2 the first run's arguments joined by spaces,
        // e.g. "--prefix /tmp/x --suite --size tests", so the hint repeats the exact command,
        // followed by --force.
        QCOMPARE(second.Err, QStringLiteral("La suite de démonstration existe déjà ; sa base C:\\Tervane\\database\\data.gdb (%1) "
                                            "n'a pas été modifiée.\n"
                                            "Pour la recréer avec des données neuves : tervane-demo-db %2 --force\n"
                                            "Pour ne rien faire, sans erreur, quand elle existe : --if-missing\n")
                                 .arg(database, suite.join(u' ')));
        QCOMPARE(Modified(database), made);

        const TRun quiet = Tool(suite + QStringList{QStringLiteral("--if-missing")});
        QCOMPARE(quiet.ExitCode, 0);
        QCOMPARE(quiet.Out + quiet.Err, QString());
        QCOMPARE(Modified(database), made);

        // --force with --seed 2 must write the file again, so its time moves past the time of the
        // first making.
        const TRun again = Tool(suite + QStringList{QStringLiteral("--force"), QStringLiteral("--seed"), QStringLiteral("2")});
        QVERIFY2(again.ExitCode == 0, qPrintable(again.Err));
        QVERIFY2(again.Out.startsWith(database + QStringLiteral(" : ")), qPrintable(again.Out));
        QVERIFY(Modified(database) > made);
    }

    // --force replaces only a database of the tool's own: a database without wallets, made
    // otherwise, keeps none.
    void forceSparesOtherDatabases()
    {
        // The database is made here through DemoDatabase::CreateWithSchema, not by the tool, so it
        // has the schema but no wallets.
        QTemporaryDir folder;
        const QString database = folder.filePath(QStringLiteral("site.gdb"));
        TSQLConnection connection;
        connection.SetParamValue(QStringLiteral("Database"), database);
        connection.SetParamValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        DemoDatabase::CreateWithSchema(connection);
        // --database names the file directly. Even with --force, the tool must refuse it with
        // status 1.
        const TRun run = Tool({QStringLiteral("--database"), database, QStringLiteral("--force"), QStringLiteral("--size"), QStringLiteral("tests")});
        QCOMPARE(run.ExitCode, 1);
        QCOMPARE(run.Err, QStringLiteral("La base %1 n'a pas été créée par tervane-demo-db : elle n'est pas remplacée. Si c'est bien "
                                         "elle qu'il faut remplacer, supprimez-la vous-même.\n")
                              .arg(database));
        // The same connection is used again after the tool has run; zero wallets show that nothing
        // was put in the database.
        TTransaction transaction(connection);
        TStatement wallets(transaction, QStringLiteral("select count(*) from PORTE_MONNAIE"));
        wallets.Open();
        QVERIFY(wallets.Fetch());
        QCOMPARE(wallets.Int64(0), 0);
    }
};

TERVANE_TEST_MAIN(TestDemoTool)
#include "tst_demo_tool.moc"
