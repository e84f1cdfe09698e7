// The Debian package, made from this build tree's binaries as scripts/package makes it from a
// release build: what it holds, what it depends on, its launcher and icon, its manual pages and
// changelog, lintian's verdict, and programs that run from where they are installed and keep
// no trace of the source or build tree.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One process run. Started says whether the process launched. Ended is true only if it finished
// normally within the wait, and ExitCode stays -1 until it is read.
struct TRun {
    bool Started = false;
    bool Ended = false;
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Starts the program with the given environment and waits up to 300000 ms. On a failed start, a
// timeout or a crash, it kills the process and waits again, so the QProcess is not destroyed while
// running. Both streams are read afterwards. When the run did not end normally, the error string
// is appended to Err, so failure messages say why.
TRun Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    TRun run;
    run.Started = process.waitForStarted();
    run.Ended = run.Started && process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit;
    if (!run.Ended) {
        process.kill();
        process.waitForFinished();
    }
    run.ExitCode = process.exitCode();
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    if (!run.Ended)
        run.Err += process.errorString();
    return run;
}

// Passes only for a normal end with exit code 0, and otherwise prints both streams. QVERIFY2
// returns from the calling test, and do/while(false) makes the macro a single statement.
#define RUN_OK(run)                                                                                                    \
    do {                                                                                                               \
        QVERIFY2((run).Ended && (run).ExitCode == 0, qPrintable((run).Out + (run).Err));                              \
    } while (false)

// The hicolor PNG sizes: contents expects one file per size, and launcher checks that each image's
// pixels match its folder, e.g. 48x48 for "48".
const QStringList IconSizes = {QStringLiteral("16"), QStringLiteral("22"), QStringLiteral("24"), QStringLiteral("32"),
                               QStringLiteral("48"), QStringLiteral("64"), QStringLiteral("128"), QStringLiteral("256")};

} // namespace

class TestPackage : public QObject {
    Q_OBJECT
private slots:
    // The order matters: the staged install, then cpack, then unpacking. Every test reads
    // Staged(), Unpacked() or FDeb, and a failure in initTestCase skips them all.
    void initTestCase()
    {
        QVERIFY(FWork.isValid());
        // the install rules into a staging tree, as a packager runs them
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // DESTDIR makes the install write to staged/usr instead of the system's /usr.
        environment.insert(QStringLiteral("DESTDIR"), Staged());
        const TRun install = Run(QStringLiteral(TERVANE_CMAKE),
                                 {QStringLiteral("--install"), QStringLiteral(TERVANE_BUILD_DIR), QStringLiteral("--prefix"),
                                  QStringLiteral("/usr"), QStringLiteral("--strip")},
                                 environment);
        RUN_OK(install);
        // the package, from the same rules
        const TRun cpack = Run(QStringLiteral(TERVANE_CPACK), {QStringLiteral("--config"), QStringLiteral(TERVANE_BUILD_DIR "/CPackConfig.cmake"),
                                                              QStringLiteral("-B"), FWork.filePath(QStringLiteral("package"))});
        RUN_OK(cpack);
        // Exactly one matching .deb, so FDeb names it without ambiguity.
        const QStringList debs = QDir(FWork.filePath(QStringLiteral("package"))).entryList({QStringLiteral("maj-porte-monnaie_*.deb")});
        QCOMPARE(debs.size(), 1);
        FDeb = FWork.filePath(QStringLiteral("package/") + debs.first());
        // dpkg-deb -x extracts the files without installing the package.
        RUN_OK(Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), FDeb, Unpacked()}));
    }

    void control()
    {
        // Reads one control field. On failure it returns the error in parentheses, so a QCOMPARE
        // shows the cause instead of an empty string.
        const auto field = [this](const QString& name) {
            const TRun run = Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), FDeb, name});
            return run.ExitCode == 0 ? run.Out.trimmed() : QStringLiteral("(%1)").arg(run.Err);
        };
        QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("maj-porte-monnaie"));
        QCOMPARE(field(QStringLiteral("Version")), QStringLiteral(TERVANE_PACKAGE_VERSION));
        const TRun architecture = Run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
        // The architecture is the host's as dpkg reports it, and the file name is built as
        // package_version_architecture.deb.
        QCOMPARE(field(QStringLiteral("Architecture")), architecture.Out.trimmed());
        QCOMPARE(QFileInfo(FDeb).fileName(), QStringLiteral("maj-porte-monnaie_%1_%2.deb").arg(QStringLiteral(TERVANE_PACKAGE_VERSION), architecture.Out.trimmed()));
        QVERIFY(!field(QStringLiteral("Maintainer")).isEmpty());
        // The trailing newline requires the synopsis to be exactly this line, with an extended
        // description after it.
        QVERIFY(field(QStringLiteral("Description")).startsWith(QStringLiteral("Modifications des porte-monnaie de la suite Tervane\n")));

        // the libraries found by dpkg-shlibdeps, and what the programs need without linking it
        QStringList depends;
        // An entry such as "libc6 (>= 2.34)" is reduced to its first word, "libc6", so version
        // constraints do not affect the checks.
        for (const QString& entry : field(QStringLiteral("Depends")).split(u','))
            depends.append(entry.trimmed().section(u' ', 0, 0));
        for (const char* package : {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6", "libstdc++6", "libfbclient2",
                                    "firebird3.0-server-core", "qt6-qpa-plugins", "qt6-translations-l10n", "fonts-liberation2"})
            QVERIFY2(depends.contains(QLatin1String(package)), qPrintable(QStringLiteral("%1 not in %2").arg(QLatin1String(package), depends.join(u' '))));
    }

    void contents()
    {
        // dpkg-deb -c lists like tar -tv: mode, owner, size, time and then "./path". Lines
        // starting with 'd' are folders and are skipped. The text after " ./" is the path, e.g.
        // "usr/bin/maj-porte-monnaie".
        const TRun listing = Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), FDeb});
        RUN_OK(listing);
        QStringList files;
        for (const QString& line : listing.Out.split(u'\n', Qt::SkipEmptyParts))
            if (!line.startsWith(u'd'))
                files.append(line.section(QStringLiteral(" ./"), 1));
        QStringList expected = {QStringLiteral("usr/bin/maj-porte-monnaie"),
                                QStringLiteral("usr/bin/tervane-demo-db"),
                                QStringLiteral("usr/share/applications/maj-porte-monnaie.desktop"),
                                QStringLiteral("usr/share/icons/hicolor/scalable/apps/maj-porte-monnaie.svg"),
                                QStringLiteral("usr/share/doc/maj-porte-monnaie/README.md"),
                                QStringLiteral("usr/share/doc/maj-porte-monnaie/docs/maj-porte-monnaie.png"),
                                QStringLiteral("usr/share/doc/maj-porte-monnaie/copyright"),
                                QStringLiteral("usr/share/doc/maj-porte-monnaie/changelog.Debian.gz"),
                                QStringLiteral("usr/share/man/man1/maj-porte-monnaie.1.gz"),
                                QStringLiteral("usr/share/man/man1/tervane-demo-db.1.gz"),
                                QStringLiteral("usr/share/lintian/overrides/maj-porte-monnaie")};
        // One PNG per size, e.g. "16" gives
        // usr/share/icons/hicolor/16x16/apps/maj-porte-monnaie.png.
        for (const QString& size : IconSizes)
            expected.append(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/maj-porte-monnaie.png").arg(size));
        // Both lists are sorted, so the listing's order does not matter, but any extra or missing
        // file fails the comparison.
        files.sort();
        expected.sort();
        QCOMPARE(files, expected);
        // owned by root; programs and folders open to everyone, data readable by everyone
        for (const QString& line : listing.Out.split(u'\n', Qt::SkipEmptyParts)) {
            // Folders come first, then anything under usr/bin, which must be executable, and then
            // all other files, which are read-only. The trailing space stops a prefix like
            // "root/rootx" from matching.
            const QString mode = line.startsWith(u'd')                   ? QStringLiteral("drwxr-xr-x root/root ")
                : line.section(QStringLiteral(" ./"), 1).startsWith(QStringLiteral("usr/bin/")) ? QStringLiteral("-rwxr-xr-x root/root ")
                                                                                               : QStringLiteral("-rw-r--r-- root/root ");
            QVERIFY2(line.startsWith(mode), qPrintable(line));
        }
    }

    void launcher()
    {
        const QString desktop = Unpacked() + QStringLiteral("/usr/share/applications/maj-porte-monnaie.desktop");
        const TRun validate = Run(QStringLiteral("desktop-file-validate"), {desktop});
        // Started is false when the validator is not installed, and the message names the package
        // that provides it.
        QVERIFY2(validate.Started, "desktop-file-validate missing (package desktop-file-utils)");
        // An empty Out is required as well as exit code 0, so hints the validator prints without
        // failing also count.
        QVERIFY2(validate.Ended && validate.ExitCode == 0 && validate.Out.isEmpty(), qPrintable(validate.Out + validate.Err));

        QFile file(desktop);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        QHash<QString, QString> entry;
        // Each key is split at its first '=', and section(u'=', 1) keeps the rest of the value,
        // including any further '='. Comment lines are skipped, and a repeated key keeps its last
        // value.
        for (const QString& line : lines)
            if (line.contains(u'=') && !line.startsWith(u'#'))
                entry.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
        QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Modifications des porte-monnaie"));
        QVERIFY(!entry.value(QStringLiteral("Comment")).isEmpty());
        QCOMPARE(entry.value(QStringLiteral("Categories")), QStringLiteral("Office;Finance;"));
        // the command and the icon it names are the package's own
        const QString exec = entry.value(QStringLiteral("Exec"));
        QCOMPARE(exec, QStringLiteral("maj-porte-monnaie"));
        QVERIFY(QFileInfo(Unpacked() + QStringLiteral("/usr/bin/") + exec).isExecutable());
        const QString icon = entry.value(QStringLiteral("Icon"));
        QCOMPARE(icon, QStringLiteral("maj-porte-monnaie"));
        for (const QString& size : IconSizes) {
            QImageReader png(Unpacked() + QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size, icon));
            // The reader must take the file for PNG, and its size must match its folder's name.
            QCOMPARE(png.format(), QByteArray("png"));
            QCOMPARE(png.size(), QSize(size.toInt(), size.toInt()));
        }
        QFile svg(Unpacked() + QStringLiteral("/usr/share/icons/hicolor/scalable/apps/%1.svg").arg(icon));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QVERIFY(svg.readAll().contains("<svg"));
    }

    void programsRunInstalled_data()
    {
        QTest::addColumn<QString>("tree");
        // The same checks run on the staged install and on the unpacked package, so both trees are
        // known to work where they are installed.
        QTest::newRow("staged install") << Staged();
        QTest::newRow("package") << Unpacked();
    }
    void programsRunInstalled()
    {
        QFETCH(QString, tree);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With xcb forced and no display, creating a GUI application would fail. The run therefore
        // needs --version to be answered without one.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const TRun version = Run(tree + QStringLiteral("/usr/bin/maj-porte-monnaie"), {QStringLiteral("--version")}, environment);
        RUN_OK(version);
        QCOMPARE(version.Out, QStringLiteral("maj-porte-monnaie " TERVANE_VERSION "\n"));
        // Run with the unchanged environment, since only the exit status is checked.
        RUN_OK(Run(tree + QStringLiteral("/usr/bin/tervane-demo-db"), {QStringLiteral("--help")}));
    }

    // Nothing in the programs that points back at the tree they were built in.
    void programsKeepNoTraceOfTheTrees()
    {
#ifdef TERVANE_SANITIZED
        // The skip is taken only when the build defines TERVANE_SANITIZED.
        QSKIP("a sanitized build keeps its source files' paths for its reports: this holds for the release and test builds");
#endif
        for (const QString& tree : {Staged(), Unpacked()})
            for (const QString& program : {QStringLiteral("maj-porte-monnaie"), QStringLiteral("tervane-demo-db")}) {
                QFile binary(tree + QStringLiteral("/usr/bin/") + program);
                QVERIFY(binary.open(QIODevice::ReadOnly));
                const QByteArray bytes = binary.readAll();
                // A raw byte search of each binary for the source and build paths compiled into
                // this test.
                for (const char* place : {TERVANE_SOURCE_DIR, TERVANE_BUILD_DIR})
                    QVERIFY2(!bytes.contains(place), qPrintable(program + QStringLiteral(" names ") + QLatin1String(place)));
            }
    }

    // Each program's manual page names every option its help lists, and reads without a
    // warning of man.
    void manualPages_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("maj-porte-monnaie") << QStringLiteral("maj-porte-monnaie");
        QTest::newRow("tervane-demo-db") << QStringLiteral("tervane-demo-db");
    }
    void manualPages()
    {
        QFETCH(QString, program);
        const QString page = Unpacked() + QStringLiteral("/usr/share/man/man1/%1.1.gz").arg(program);
        const TRun source = Run(QStringLiteral("zcat"), {page});
        RUN_OK(source);
        // The page must have a .TH header, and its version placeholder must have been substituted.
        QVERIFY(source.Out.contains(QStringLiteral(".TH ")));
        QVERIFY(!source.Out.contains(QStringLiteral("@PROJECT_VERSION@")));
        const TRun help = Run(Unpacked() + QStringLiteral("/usr/bin/") + program, {QStringLiteral("--help")});
        RUN_OK(help);
        int options = 0;
        for (const QString& line : help.Out.split(u'\n')) {
            // Static, so the pattern is compiled once for all lines and both rows.
            static const QRegularExpression longOption(QStringLiteral("--([a-z-]+)"));
            // Only lines that start with two spaces and a dash count as options. The first long
            // option on such a line is taken, e.g. "  -h, --help" gives "help".
            if (!line.startsWith(QStringLiteral("  -")))
                continue;
            const QRegularExpressionMatch match = longOption.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            ++options;
            // as troff writes it: every dash escaped
            const QString written = QStringLiteral("--") + match.captured(1);
            // In the troff source "--help" appears as "\-\-help".
            QVERIFY2(source.Out.contains(QString(written).replace(u'-', QStringLiteral("\\-"))),
                     qPrintable(written + QStringLiteral(" is not in the manual page")));
        }
        // At least two options, so help output that is empty or unparsed fails instead of passing
        // vacuously.
        QVERIFY(options >= 2);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A fixed locale and width make the formatting, and so any warnings, independent of the
        // machine running the test.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        // -l formats the given file instead of looking the page up, and --warnings makes the
        // formatter report problems on stderr, which must stay empty.
        const TRun man = Run(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"),
                                                   QStringLiteral("-Tutf8"), QStringLiteral("-Z"), page},
                             environment);
        QVERIFY2(man.Started, "man missing (package man-db)");
        QVERIFY2(man.Ended && man.ExitCode == 0 && man.Err.trimmed().isEmpty(), qPrintable(man.Err));
    }

    // The changelog's latest entry is this package's version.
    void changelog()
    {
        const TRun text = Run(QStringLiteral("zcat"), {Unpacked() + QStringLiteral("/usr/share/doc/maj-porte-monnaie/changelog.Debian.gz")});
        RUN_OK(text);
        // On failure, only the changelog's first line is printed.
        QVERIFY2(text.Out.startsWith(QStringLiteral("maj-porte-monnaie (" TERVANE_PACKAGE_VERSION ") ")), qPrintable(text.Out.section(u'\n', 0, 0)));
    }

    // What Debian's own checker says of the package, pedantic tags included: no error and no
    // warning. Hardening is told as information only; the release build of scripts/package
    // carries it, a test build does not.
    void lintian()
    {
        const TRun run = Run(QStringLiteral("lintian"), {QStringLiteral("--pedantic"), QStringLiteral("--display-info"), FDeb});
        QVERIFY2(run.Started, "lintian missing (package lintian)");
        QVERIFY2(run.Ended, qPrintable(run.Err));
        QStringList refused;
        for (const QString& line : run.Out.split(u'\n', Qt::SkipEmptyParts)) {
            // Errors and warnings fail the test. Any other line is logged with qInfo, so
            // information and pedantic tags still show in the output.
            if (line.startsWith(QStringLiteral("E: ")) || line.startsWith(QStringLiteral("W: ")))
                refused.append(line);
            else
                qInfo("%s", qPrintable(line));
        }
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(u'\n')));
        // Checked after the tags, so a failure shows the refused lines first.
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
    }

private:
    // Filled by the install run in initTestCase through DESTDIR.
    QString Staged() const { return FWork.filePath(QStringLiteral("staged")); }
    // Filled by dpkg-deb -x in initTestCase.
    QString Unpacked() const { return FWork.filePath(QStringLiteral("unpacked")); }

    // Lives as long as the test object, and so across every test, and is removed with its contents
    // when the object is destroyed.
    QTemporaryDir FWork;
    // Path of the single .deb that cpack made, set in initTestCase.
    QString FDeb;
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
