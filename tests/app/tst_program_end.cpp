// SIGTERM, SIGINT and SIGHUP end the program cleanly: its window closes without questions, its
// pending corrections kept in the recovery store, the start-up returns 0 and the database
// connections of the process were never cut behind its back; the built program, sent SIGTERM,
// ends with status 0.
#include "app/Startup.h"
#include "common/Globals.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestPrefix.h"
#include "data/Journal.h"
#include "data/RecoveryStore.h"
#include "editor/FoemMAJData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/Dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <csignal>

namespace {

void InstallSuite(const QString& driveC, const QString& database, const QString& password)
{
    QVERIFY(QDir().mkpath(driveC + QStringLiteral("/Tervane")));
    QFile ini(driveC + QStringLiteral("/Tervane/Tervane.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[General]\r\nDBConnect=%1\r\nUserName=client\r\nPassword=%2\r\n").arg(database, password).toLatin1());
}

// Whether process `pid` has a handler of its own for `number` (its SigCgt mask).
bool Catches(qint64 pid, int number)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (number - 1)) & 1;
    return false;
}

} // namespace

class TestProgramEnd : public QObject {
    Q_OBJECT
private slots:
    void windowClosesOnSignal_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void windowClosesOnSignal()
    {
        QFETCH(int, number);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TTestPrefix prefix;
        InstallSuite(prefix.Local(QStringLiteral("C:\\")), db->DatabaseString(), db->ClientPassword());
        QStringList shown;
        Dialogs::Scripted().Shown = &shown;
        bool signalled = false;
        qint32 corrected = 0;
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&signalled, &corrected, poll, number] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<TFMAJData*>(w); window && window->isVisible() && !signalled) {
                    signalled = true;
                    poll->deleteLater();
                    // a correction pending when the signal comes
                    window->EditWhere->setText(QStringLiteral("PAYE > 0"));
                    window->ButtonSelectClick();
                    window->CDS->Edit();
                    window->CDS->FieldByName(QStringLiteral("PAYE")).SetAsBCD(TBcd(123456, 2));
                    window->CDS->Post();
                    corrected = window->CDS->FieldByName(QStringLiteral("ID")).AsInteger();
                    ::raise(number);
                }
        });
        poll->start(10);
        const int result = RunProgram(*static_cast<TApplication*>(qApp));
        Dialogs::Scripted().Shown = nullptr;
        SharedSQLConnection = nullptr;
        QVERIFY(signalled);
        QCOMPARE(result, 0);
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'\n')));
        // the process's connections were left alone
        QVERIFY(db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE")).toLongLong() > 0);
        // the correction waits for the next start in the recovery store
        QVERIFY(corrected > 0);
        const TRecoveredSet kept = TRecoveryStore({db->DatabaseString(), QStringLiteral("client"), TJournal::WorkstationUser()}).Recovered();
        QCOMPARE(kept.Wallets.size(), size_t(1));
        QCOMPARE(kept.Wallets[0].Id, corrected);
        QCOMPARE(kept.Wallets[0].Corrected[1], std::optional<TBcd>(TBcd(123456, 2)));
    }

    void programEndsWithStatusZero()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        QTemporaryDir home;
        InstallSuite(home.path() + QStringLiteral("/tervane/drive_c"), db->DatabaseString(), db->ClientPassword());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(TERVANE_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        // the watcher is in place (the Firebird client catches SIGTERM too, never SIGHUP)
        QTRY_VERIFY_WITH_TIMEOUT(Catches(program.processId(), SIGHUP), 30000);
        // the window up and idle
        QTest::qWait(2000);
        QCOMPARE(program.state(), QProcess::Running);
        QElapsedTimer ending;
        ending.start();
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QVERIFY(program.waitForFinished(30000));
        qInfo("ended %lld ms after SIGTERM", ending.elapsed());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

TERVANE_TEST_MAIN(TestProgramEnd)
#include "tst_program_end.moc"
