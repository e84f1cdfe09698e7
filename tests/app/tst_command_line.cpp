// The program as a command: --help and --version answer on stdout and end, without a display;
// a mistake is told on stderr and ends before any window; the folder argument is read.
#include "app/CommandLine.h"
#include "testsupport/TestPrefix.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// The built program run with `arguments`. `display` false: no display at all, and the X11
// platform asked for, so that reaching the window system would fail.
TRun Run(const QStringList& arguments, bool display)
{
    static QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), display ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TERVANE_PROGRAM), arguments);
    TRun run;
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        run.Err = QStringLiteral("(did not end)");
        return run;
    }
    run.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.Out = QString::fromUtf8(program.readAllStandardOutput());
    run.Err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void help_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << QStringLiteral("--help");
        QTest::newRow("-h") << QStringLiteral("-h");
        QTest::newRow("after a folder") << QStringLiteral("C:\\Site --help");
    }
    void help()
    {
        QFETCH(QString, option);
        const TRun run = Run(option.split(u' '), false);
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.startsWith(QStringLiteral("Utilisation : maj-porte-monnaie [options] [dossier]\n")), qPrintable(run.Out));
        for (const QString& part : {QStringLiteral("\nOptions :\n  -h, --help "), QStringLiteral("\n  -v, --version "),
                                    QStringLiteral("\nArguments :\n  dossier "), QStringLiteral("Tervane.ini"),
                                    QStringLiteral("tervane-demo-db --suite")})
            QVERIFY2(run.Out.contains(part), qPrintable(part));
        for (const QString& line : run.Out.split(u'\n'))
            QVERIFY2(line.size() <= 79, qPrintable(line));
    }

    void version_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--version") << QStringLiteral("--version");
        QTest::newRow("-v") << QStringLiteral("-v");
        QTest::newRow("-version, one dash") << QStringLiteral("-version");
    }
    void version()
    {
        QFETCH(QString, option);
        const TRun run = Run({option}, false);
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Out, QStringLiteral("maj-porte-monnaie " TERVANE_VERSION "\n"));
    }

    void mistakes_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("told");
        QTest::newRow("unknown option") << QStringLiteral("--bogus") << QStringLiteral("Option inconnue : --bogus\n");
        QTest::newRow("two unknown") << QStringLiteral("-x --yy") << QStringLiteral("Options inconnues : -x, --yy\n");
        QTest::newRow("two folders") << QStringLiteral("C:\\A C:\\B") << QStringLiteral("Un seul dossier peut être indiqué ; reçus : C:\\A, C:\\B\n");
    }
    void mistakes()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, told);
        // the window system's own options are taken before ours are checked
        const TRun run = Run(QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} + arguments.split(u' '), true);
        QCOMPARE(run.ExitCode, 2);
        QCOMPARE(run.Out, QString());
        QVERIFY2(run.Err.endsWith(told + QStringLiteral("Aide : maj-porte-monnaie --help\n")), qPrintable(run.Err));
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("folder");
        QTest::newRow("nothing") << QStringList{} << true << QString();
        QTest::newRow("suite folder") << QStringList{QStringLiteral("C:\\Site")} << true << QStringLiteral("C:\\Site");
        QTest::newRow("local folder") << QStringList{QStringLiteral("/srv/site")} << true << QStringLiteral("/srv/site");
        QTest::newRow("after --") << QStringList{QStringLiteral("--"), QStringLiteral("-site")} << true << QStringLiteral("-site");
        QTest::newRow("value to a flag") << QStringList{QStringLiteral("--version=2")} << false << QString();
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, parsed);
        QFETCH(QString, folder);
        TCommandLine commandLine;
        QCOMPARE(commandLine.Parse(QStringList{QStringLiteral("/usr/bin/maj-porte-monnaie")} + arguments), parsed);
        if (parsed) {
            QCOMPARE(commandLine.ConfigurationFolder(), folder);
            QVERIFY(!commandLine.HelpRequested() && !commandLine.VersionRequested());
        } else {
            QCOMPARE(commandLine.ErrorText(), QStringLiteral("Les options --help et --version ne prennent pas de valeur."));
        }
    }
};

TERVANE_TEST_MAIN(TestCommandLine)
#include "tst_command_line.moc"
