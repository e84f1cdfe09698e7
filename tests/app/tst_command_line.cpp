// The program as a command, run without a display: --help and --version answer on stdout and
// end; a mistake (a wrong option, two folders, a folder that does not exist or holds no
// configuration) is told on stderr with status 2, before the window system is needed; a start
// that finds no suite says where it looked and leaves nothing behind.
#include "app/CommandLine.h"
#include "testsupport/TestPrefix.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// ExitCode stays -1 when the program did not end or ended by a crash.
struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// A home of its own for the program: its suite is `Home()/tervane` (XDG_DATA_HOME), its
// runtime folder apart.
class THome {
public:
    QString Path() const { return FHome.path(); }
    // XDG_DATA_HOME points at the home, so the program's suite root is the "tervane" folder
    // directly inside it.
    QString Prefix() const { return FHome.path() + QStringLiteral("/tervane"); }
    // For example, Local("drive_c/Tervane") gives <home>/tervane/drive_c/Tervane.
    QString Local(const QString& inPrefix) const { return Prefix() + u'/' + inPrefix; }

    // No display at all, and no platform asked for: reaching the window system would fail.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With these variables removed, any attempt to reach the window system fails. This proves
        // that argument mistakes are told before it is needed.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        // HOME and XDG_DATA_HOME both point at the temporary home, so anything the program writes
        // lands where Entries sees it.
        environment.insert(QStringLiteral("HOME"), Path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), Path());
        // The runtime folder is kept apart so that its files never appear in Entries.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
        return environment;
    }

    // Every file and folder of the home, relative to it.
    QStringList Entries() const
    {
        QStringList entries;
        // Hidden entries are included so that dot files count too. The paths are relative and
        // sorted, so two listings compare directly.
        QDirIterator it(Path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            entries.append(QDir(Path()).relativeFilePath(it.next()));
        entries.sort();
        return entries;
    }

private:
    // QTemporaryDir removes both folders when the THome is destroyed, so each test row gets a
    // fresh home.
    QTemporaryDir FHome;
    QTemporaryDir FRuntime;
};

TRun Run(const QStringList& arguments, const THome& home)
{
    QProcess program;
    program.setProcessEnvironment(home.Environment());
    program.start(QStringLiteral(TERVANE_PROGRAM), arguments);
    TRun run;
    // After 30000 ms without an end, the program is killed and Err holds "(did not end)". The
    // comparisons then fail with a readable value.
    if (!program.waitForFinished(30000)) {
        program.kill();
        // Waiting after the kill ensures no process outlives the QProcess.
        program.waitForFinished();
        run.Err = QStringLiteral("(did not end)");
        return run;
    }
    // a crash (the window system's abort) is no exit status of ours
    run.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    // The output is read only after the end, so all of it is collected.
    run.Out = QString::fromUtf8(program.readAllStandardOutput());
    run.Err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

void MakeFolder(const QString& path)
{
    // A failing QVERIFY records the failure and returns from this helper only; the caller carries
    // on.
    QVERIFY(QDir().mkpath(path));
}

void MakeFile(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A minimal ini file: one section header.
    file.write("[General]\r\n");
}

// Every mistake message ends with this line; mistakes() appends it to the expected text.
const QString HelpHint = QStringLiteral("Aide : maj-porte-monnaie --help\n");

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void help_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << QStringLiteral("--help");
        QTest::newRow("-h") << QStringLiteral("-h");
        // Split on the space, this gives a folder followed by --help; the help is still answered.
        QTest::newRow("after a folder") << QStringLiteral("C:\\Site --help");
        // The window system's options, with their values, are accepted before --help even without
        // a display.
        QTest::newRow("after the window system's options") << QStringLiteral("-platform xcb -style=fusion --help");
    }
    void help()
    {
        QFETCH(QString, option);
        const THome home;
        const TRun run = Run(option.split(u' '), home);
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.startsWith(QStringLiteral("Utilisation : maj-porte-monnaie [options] [dossier]\n")), qPrintable(run.Out));
        for (const QString& part : {QStringLiteral("\nOptions :\n  -h, --help "), QStringLiteral("\n  -v, --version "),
                                    QStringLiteral("\nArguments :\n  dossier "), QStringLiteral("Tervane.ini"),
                                    QStringLiteral("tervane-demo-db --suite")})
            QVERIFY2(run.Out.contains(part), qPrintable(part));
        // No line of the help may be longer than 79 characters.
        for (const QString& line : run.Out.split(u'\n'))
            QVERIFY2(line.size() <= 79, qPrintable(line));
    }

    void version_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--version") << QStringLiteral("--version");
        QTest::newRow("-v") << QStringLiteral("-v");
        // The single-dash spelling is accepted as well.
        QTest::newRow("-version, one dash") << QStringLiteral("-version");
    }
    void version()
    {
        QFETCH(QString, option);
        const THome home;
        const TRun run = Run({option}, home);
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.ExitCode, 0);
        // TERVANE_VERSION joins the literal at compile time, so the line is the program's name, a
        // space, the version and a newline.
        QCOMPARE(run.Out, QStringLiteral("maj-porte-monnaie " TERVANE_VERSION "\n"));
    }

    // Each mistake, without a display: the message on stderr, status 2, nothing on stdout and
    // nothing written in the home. `setup` prepares the suite of the home: "suite" makes the
    // folder C:\Tervane.
    void mistakes_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("setup");
        // "told" is the expected stderr text without the HelpHint line; <prefix> and <home> are
        // placeholders for the real paths.
        QTest::addColumn<QString>("told");
        QTest::newRow("unknown option") << QStringLiteral("--bogus") << QString() << QStringLiteral("Option inconnue : --bogus\n");
        QTest::newRow("two unknown") << QStringLiteral("-x --yy") << QString() << QStringLiteral("Options inconnues : -x, --yy\n");
        // Window system options are skipped, but an unknown option among them is still told.
        QTest::newRow("among the window system's options")
            << QStringLiteral("-platform offscreen -display :7 -style=fusion --bogus") << QString()
            << QStringLiteral("Option inconnue : --bogus\n");
        QTest::newRow("value to a flag") << QStringLiteral("--version=2") << QString()
                                         << QStringLiteral("L'option --version ne prend pas de valeur.\n");
        QTest::newRow("two folders") << QStringLiteral("C:\\A C:\\B") << QString()
                                     << QStringLiteral("Un seul dossier peut être indiqué ; reçus : C:\\A, C:\\B\n");
        QTest::newRow("suite folder that does not exist")
            << QStringLiteral("C:\\Site") << QStringLiteral("suite")
            << QStringLiteral("Le dossier C:\\Site (sur ce poste : %1) n'existe pas.\n").arg(QStringLiteral("<prefix>/drive_c/Site"));
        QTest::newRow("local folder that does not exist") << QStringLiteral("<home>/site") << QStringLiteral("suite")
                                                          << QStringLiteral("Le dossier <home>/site n'existe pas.\n");
        QTest::newRow("a file, not a folder") << QStringLiteral("<home>/file") << QStringLiteral("suite file")
                                              << QStringLiteral("<home>/file n'est pas un dossier.\n");
        QTest::newRow("folder without Tervane.ini") << QStringLiteral("<home>/site") << QStringLiteral("suite site")
                                                    << QStringLiteral("Le dossier <home>/site ne contient pas de fichier Tervane.ini.\n");
        QTest::newRow("folder with the previous generation's file")
            << QStringLiteral("<home>/site") << QStringLiteral("suite site Velmar.ini")
            << QStringLiteral("Le dossier <home>/site ne contient pas de fichier Tervane.ini. Il contient Velmar.ini, le "
                              "fichier de l'ancienne génération de la suite, qui n'est lu que sur un poste sans dossier "
                              "C:\\Tervane.\n");
        // The setup has no "suite" word, so no C:\Tervane folder exists. The folder is then
        // checked for Velmar.ini instead.
        QTest::newRow("previous generation, folder with Tervane.ini only")
            << QStringLiteral("<home>/site") << QStringLiteral("site Tervane.ini")
            << QStringLiteral("Le dossier <home>/site ne contient pas de fichier Velmar.ini, celui de l'ancienne génération de "
                              "la suite, que lit un poste sans dossier C:\\Tervane (sur ce poste : <prefix>/drive_c/Tervane). "
                              "Il contient Tervane.ini, qui n'est lu que lorsque ce dossier existe.\n");
        QTest::newRow("previous generation, empty folder")
            << QStringLiteral("<home>/site") << QStringLiteral("site")
            << QStringLiteral("Le dossier <home>/site ne contient pas de fichier Velmar.ini, celui de l'ancienne génération de "
                              "la suite, que lit un poste sans dossier C:\\Tervane (sur ce poste : <prefix>/drive_c/Tervane).\n");
    }
    void mistakes()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, setup);
        QFETCH(QString, told);
        const THome home;
        // Setup words are matched as substrings: "suite" makes drive_c/Tervane under the prefix,
        // "file" a plain file, "site" a folder, and each ini name a file inside site.
        if (setup.contains(QStringLiteral("suite")))
            MakeFolder(home.Local(QStringLiteral("drive_c/Tervane")));
        if (setup.contains(QStringLiteral("file")))
            MakeFile(home.Path() + QStringLiteral("/file"));
        if (setup.contains(QStringLiteral("site")))
            MakeFolder(home.Path() + QStringLiteral("/site"));
        for (const QString& ini : {QStringLiteral("Velmar.ini"), QStringLiteral("Tervane.ini")})
            if (setup.contains(ini))
                MakeFile(home.Path() + QStringLiteral("/site/") + ini);
        // The listing is taken before the run, so the last comparison proves the mistake wrote
        // nothing.
        const QStringList before = home.Entries();
        // Placeholders are replaced before the arguments are split, giving each argument its real
        // path.
        const auto placed = [&home](QString text) {
            return text.replace(QStringLiteral("<prefix>"), home.Prefix()).replace(QStringLiteral("<home>"), home.Path());
        };
        const TRun run = Run(placed(arguments).split(u' '), home);
        QCOMPARE(run.Err, placed(told) + HelpHint);
        // Status 2 for every mistake, distinct from 1 when no suite is found.
        QCOMPARE(run.ExitCode, 2);
        QCOMPARE(run.Out, QString());
        QCOMPARE(home.Entries(), before);
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder");
        QTest::newRow("nothing") << QStringList{} << QString();
        QTest::newRow("suite folder") << QStringList{QStringLiteral("C:\\Site")} << QStringLiteral("C:\\Site");
        QTest::newRow("local folder") << QStringList{QStringLiteral("/srv/site")} << QStringLiteral("/srv/site");
        // "--" ends the options, so "-site" is taken as the folder.
        QTest::newRow("after --") << QStringList{QStringLiteral("--"), QStringLiteral("-site")} << QStringLiteral("-site");
        // Window system options are consumed together with their values, leaving /srv/site as the
        // one folder.
        QTest::newRow("window system's options")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--style"), QStringLiteral("fusion"),
                           QStringLiteral("-stylesheet=a.qss"), QStringLiteral("-reverse"), QStringLiteral("/srv/site")}
            << QStringLiteral("/srv/site");
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        TCommandLine commandLine;
        // Parse receives the program path as its first element, as in argv. ErrorText explains a
        // failure.
        QVERIFY2(commandLine.Parse(QStringList{QStringLiteral("/usr/bin/maj-porte-monnaie")} + arguments), qPrintable(commandLine.ErrorText()));
        QCOMPARE(commandLine.ConfigurationFolder(), folder);
        QVERIFY(!commandLine.HelpRequested() && !commandLine.VersionRequested());
    }

    // No suite at all: the program says so on stderr, and nothing is left in the home. With a
    // display it shows the same text in a box, and is stopped there (the box waits for someone);
    // without one it ends with status 1.
    void startWithoutSuite_data()
    {
        QTest::addColumn<bool>("display");
        QTest::newRow("without a display") << false;
        QTest::newRow("with a display") << true;
    }
    void startWithoutSuite()
    {
        QFETCH(bool, display);
        const THome home;
        QProcess program;
        QProcessEnvironment environment = home.Environment();
        // The offscreen platform gives the program a display without a screen, so it shows its box
        // and waits.
        if (display)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TERVANE_PROGRAM), QStringList{});
        QVERIFY(program.waitForStarted());
        QString told;
        QElapsedTimer waited;
        waited.start();
        // Standard error is read in steps of at most one second. The loop stops when the closing
        // sentence appears, when the program ends, or after 30 s.
        while (!told.contains(QStringLiteral("Rien n'a été écrit.")) && program.state() == QProcess::Running && waited.elapsed() < 30000) {
            program.waitForReadyRead(1000);
            told += QString::fromUtf8(program.readAllStandardError());
        }
        if (display) {
            // With a display the program must still be running, held by its box, and is then
            // killed.
            QCOMPARE(program.state(), QProcess::Running);
            program.kill();
        }
        if (program.state() != QProcess::NotRunning)
            QVERIFY(program.waitForFinished(30000));
        // Output left in the pipe after the end is collected too.
        told += QString::fromUtf8(program.readAllStandardError());
        if (!display) {
            // The exit status is checked only without a display, since a killed program has none
            // of its own.
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 1);
        }
        for (const QString& part :
             {QStringLiteral("Aucune suite Tervane n'a été trouvée"),
              QStringLiteral("C:\\Tervane (%1/drive_c/Tervane)").arg(home.Prefix()),
              QStringLiteral("C:\\Velmar (%1/drive_c/Velmar)").arg(home.Prefix()),
              QStringLiteral("HKEY_CURRENT_USER\\software\\Velmar"), QStringLiteral("tervane-demo-db --suite"),
              QStringLiteral("Rien n'a été écrit.")})
            QVERIFY2(told.contains(part), qPrintable(part + QStringLiteral(" not in: ") + told));
        // no engine root, no registry key of either generation, no configuration
        const QStringList left = home.Entries();
        // No "tervane" folder may be left: the suite root was not created.
        QVERIFY2(!left.contains(QStringLiteral("tervane")), qPrintable(left.join(u' ')));
        // Without a display the home must be entirely empty; with the offscreen display only the
        // suite root is checked.
        if (!display)
            QCOMPARE(left, QStringList());
    }
};

TERVANE_TEST_MAIN(TestCommandLine)
#include "tst_command_line.moc"
