// A start on a full disk: the suite's prefix on a file system with no byte left and a key
// missing from Tervane.ini. The program says what it could not write and works on the
// configured database, the engine's lock tables being in the user's runtime folder; without a
// runtime folder, or without room for the engine's own folder, it says so and ends. Never a
// crash: the engine maps its lock tables, and a mapping a full disk cannot back is a SIGBUS.
//
// Each start is a process of its own (the engine is loaded once per process): this program
// run with --start-in PREFIX starts the program on that prefix, its messages recorded and
// printed, and its window closed once shown. As root (CI) the prefix is a small tmpfs filled
// to the last byte; otherwise the test is skipped, since a disk cannot be filled for it.
#include "app/Startup.h"
#include "testsupport/TestPrefix.h"
#include "db/DemoDatabase.h"
#include "editor/FoemMAJData.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/sql/SQLConnection.h"
#include "platform/widgets/Dialogs.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

const QString IniContent = QStringLiteral("[General]\r\nDBConnect=C:\\Tervane\\database\\data.gdb\r\nUserName=client\r\n");

// The start of the child process: what the operator was shown, one line each, whether the
// window showed, and the program's status.
int StartIn(TApplication& application, const QString& prefix)
{
    WindowsPaths::SetPrefix(prefix);
    QStringList shown;
    Dialogs::Scripted() = Dialogs::TScriptedAnswers{.Active = true, .Answer = true, .Shown = &shown};
    bool windowShown = false;
    QTimer::singleShot(0, [&windowShown] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TFMAJData*>(w); window && window->isVisible()) {
                windowShown = true;
                window->close();
            }
    });
    const int result = RunProgram(application);
    for (const QString& text : shown)
        std::printf("MESSAGE %s\n", qPrintable(QString(text).replace(u'\n', QStringLiteral("\\n"))));
    std::printf("WINDOW %d\n", windowShown ? 1 : 0);
    return result;
}

struct TStart {
    bool Crashed = true;
    int ExitCode = -1;
    QStringList Messages;
    bool WindowShown = false;
    QString Err;
};

TStart Start(const QString& prefix, const QString& runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* name : {"FIREBIRD", "FIREBIRD_LOCK", "XDG_RUNTIME_DIR"})
        environment.remove(QLatin1String(name));
    if (!runtime.isEmpty())
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-in"), prefix});
    TStart start;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        start.Err = QStringLiteral("(did not end)");
        return start;
    }
    start.Crashed = child.exitStatus() != QProcess::NormalExit;
    start.ExitCode = child.exitCode();
    start.Err = QString::fromLocal8Bit(child.readAllStandardError());
    for (const QString& line : QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("MESSAGE ")))
            start.Messages.append(line.mid(8).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
        else if (line == QStringLiteral("WINDOW 1"))
            start.WindowShown = true;
    }
    return start;
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// A suite prefix on a small tmpfs of its own: the suite's folder, its configuration with keys
// missing, its embedded database.
class TSmallDisk {
public:
    TSmallDisk()
    {
        FMounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                              QStringLiteral("size=32m"), QStringLiteral("tmpfs"), FDir.path()})
            == 0;
    }
    ~TSmallDisk()
    {
        if (FMounted)
            QProcess::execute(QStringLiteral("umount"), {FDir.path()});
    }
    bool Mounted() const { return FMounted; }
    QString Prefix() const { return FDir.path(); }
    QString Local(const QString& inPrefix) const { return FDir.path() + u'/' + inPrefix; }

    void InstallSuite()
    {
        TSQLConnection connection;
        connection.SetParamValue(QStringLiteral("Database"), Local(QStringLiteral("drive_c/Tervane/database/data.gdb")));
        connection.SetParamValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        DemoDatabase::CreateWithSchema(connection);
        DemoDatabase::Fill(connection, DemoDatabase::TSize::Tests);
        MissingKeys();
    }
    // The configuration as an administrator left it: the database and the account only.
    void MissingKeys() { WriteFile(Local(QStringLiteral("drive_c/Tervane/Tervane.ini")), IniContent.toLatin1()); }

    void Fill()
    {
        QFile filler(Local(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        QFile probe(Local(QStringLiteral("probe")));
        QVERIFY(probe.open(QIODevice::WriteOnly));
        probe.write(block);
        QVERIFY2(!probe.flush(), "the disk is not full");
        probe.close();
        probe.remove();
    }

private:
    QTemporaryDir FDir;
    bool FMounted = false;
};

} // namespace

class TestStartFullDisk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("a full disk is a small tmpfs filled to the last byte, which only root may mount");
    }

    void start_data()
    {
        QTest::addColumn<bool>("runtimeFolder");
        QTest::addColumn<bool>("startedBefore");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<QString>("told");
        QTest::newRow("lock tables in the runtime folder") << true << true << true << QString();
        QTest::newRow("no runtime folder: lock tables on the full disk")
            << false << true << false << QStringLiteral("Le disque qui porte le dossier des verrous du moteur de base de données (%1) est presque plein");
        QTest::newRow("first start: no room for the engine's folder")
            << true << false << false << QStringLiteral("dossier du moteur de base de données");
    }
    void start()
    {
        QFETCH(bool, runtimeFolder);
        QFETCH(bool, startedBefore);
        QFETCH(bool, windowShown);
        QFETCH(QString, told);
        TSmallDisk disk;
        QVERIFY(disk.Mounted());
        disk.InstallSuite();
        QTemporaryDir runtime;
        const QString runtimePath = runtimeFolder ? runtime.path() : QString();
        if (startedBefore) {
            // a start with room: the engine's folder is made, the configuration completed
            const TStart first = Start(disk.Prefix(), runtimePath);
            QVERIFY2(!first.Crashed && first.ExitCode == 0 && first.WindowShown, qPrintable(first.Messages.join(u'\n') + first.Err));
            QVERIFY2(first.Messages.isEmpty(), qPrintable(first.Messages.join(u'\n')));
            disk.MissingKeys();
        }
        disk.Fill();

        const TStart start = Start(disk.Prefix(), runtimePath);
        QVERIFY2(!start.Crashed, qPrintable(QStringLiteral("the program crashed: ") + start.Err));
        QCOMPARE(start.WindowShown, windowShown);
        QCOMPARE(start.ExitCode, windowShown ? 0 : 1);
        // the configuration that could not be completed, with the database it names, applied
        const QString ini = disk.Local(QStringLiteral("drive_c/Tervane/Tervane.ini"));
        const qsizetype configuration = start.Messages.indexOf(
            QRegularExpression(QStringLiteral("^Impossible d'écrire le fichier de configuration %1 : .*Base de données : "
                                              "C:\\\\Tervane\\\\database\\\\data\\.gdb$")
                                   .arg(QRegularExpression::escape(ini)),
                               QRegularExpression::DotMatchesEverythingOption));
        QVERIFY2(configuration >= 0, qPrintable(start.Messages.join(u'\n')));
        // then why the window could not open
        if (!told.isEmpty()) {
            const QString expected = told.contains(QStringLiteral("%1")) ? told.arg(disk.Local(QStringLiteral("firebird/lock"))) : told;
            QVERIFY2(start.Messages.size() > configuration + 1 && start.Messages[configuration + 1].contains(expected),
                     qPrintable(start.Messages.join(u'\n')));
        }
        // and the file as it was
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), IniContent.toLatin1());
    }
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--start-in") == 0)
        return StartIn(application, QString::fromLocal8Bit(argv[2]));
    TestEnvironment::Init();
    TestStartFullDisk test;
    return TestEnvironment::Finish(QTest::qExec(&test, argc, argv));
}

#include "tst_start_full_disk.moc"
