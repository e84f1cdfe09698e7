// Nothing typed is lost: a window in a process of its own is killed with SIGKILL at a chosen
// point (after a cell, after an undo, after a conflict settled, in the middle of a Valider);
// the next window, here, offers the corrections back, « Reprendre » gives exactly the pending
// set the operator had, and Valider writes it. A wallet another workstation changed between the
// kill and the restart goes to the conflicts' settlement.
//
// The child is this program again, told by its environment which point to reach: it prints
// READY there and waits to be killed. A paste is one action: killed while its record is being
// written, the store gives back what was pending before it; killed after, all of it.
#include "testsupport/PendingSet.h"
#include "testsupport/SqlTrace.h"
#include "testsupport/WalletWindow.h"
#include "testsupport/WriteHookVfs.h"
#include "editor/ConflictDialog.h"
#include "editor/GridActions.h"
#include "editor/RecoveryLink.h"
#include "platform/paths/WindowsPaths.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>
#include <thread>

namespace {

const char* const ChildVariable = "TERVANE_RECOVERY_CHILD";

void Ready()
{
    std::fputs("READY\n", stdout);
    std::fflush(stdout);
}

// The wallets a scenario works on, by key.
QList<int> ThreeWallets(const TTestDatabase& db)
{
    const QStringList ids = Ids(db, QStringLiteral("select ID from PORTE_MONNAIE where PAYE > 0 and CONSOMME > 0 and SOLDE_ANTERIEUR is not null "
                                                  "rows 3"));
    return {ids.value(0).toInt(), ids.value(1).toInt(), ids.value(2).toInt()};
}

QString Amounts(const TTestDatabase& db, int id)
{
    return QStringList{Cell(db, id, "SOLDE_ANTERIEUR"), Cell(db, id, "PAYE"), Cell(db, id, "CONSOMME")}.join(u'|');
}

// "solde|paye|conso" with one amount replaced.
QString With(const QString& amounts, int index, const QString& value)
{
    QStringList parts = amounts.split(u'|');
    parts[index] = value;
    return parts.join(u'|');
}

// Wallets a paste goes down: enough for its record to take many pages of the store's log.
constexpr int PastedWallets = 120;

// The store's writes seen by the child: once armed, the one that would write the given piece of
// the log stops the process there (READY, then waits for the kill), in the middle of a record.
namespace StoppingWriter {

std::atomic<int> Armed = 0;

int Hook(bool log)
{
    if (log && Armed > 0 && --Armed == 0) {
        Ready();
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return SQLITE_OK;
}

} // namespace StoppingWriter

// What the child had pending, for the parent to compare with what comes back.
void PrintPending(const TClientDataSet& data)
{
    for (const QString& line : PendingSet::Of(data))
        std::printf("PENDING %s\n", qPrintable(line));
    std::fflush(stdout);
}

// Starts this program as the child of `scenario` on `ids` and reads its output until READY.
QByteArray StartChild(QProcess& child, const QString& scenario, const QList<int>& ids, const TTestDatabase& db)
{
    QStringList idTexts;
    for (const int id : ids)
        idTexts.append(QString::number(id));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ChildVariable), scenario);
    environment.insert(QStringLiteral("TERVANE_RECOVERY_IDS"), idTexts.join(u','));
    environment.insert(QStringLiteral("TERVANE_RECOVERY_DATABASE"), db.DatabaseString());
    environment.insert(QStringLiteral("TERVANE_RECOVERY_PASSWORD"), db.ClientPassword());
    environment.insert(QStringLiteral("TERVANE_RECOVERY_PREFIX"), WindowsPaths::Prefix());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setReadChannel(QProcess::StandardOutput);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted())
        return "<not started>";
    QByteArray out;
    QDeadlineTimer deadline(60000);
    while (!out.contains("READY\n") && !deadline.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        out += child.readAllStandardOutput();
    }
    if (!out.contains("READY\n")) {
        child.waitForFinished(5000);
        out += child.readAllStandardOutput();
    }
    return out;
}

} // namespace

// The operator's side, in the child process.
class TChild : public QObject {
    Q_OBJECT
private slots:
    void workUntilKilled()
    {
        const QString scenario = qEnvironmentVariable(ChildVariable);
        const QStringList ids = qEnvironmentVariable("TERVANE_RECOVERY_IDS").split(u',');
        const int a = ids[0].toInt(), b = ids[1].toInt();
        TWindow w(qEnvironmentVariable("TERVANE_RECOVERY_DATABASE"), qEnvironmentVariable("TERVANE_RECOVERY_PASSWORD"));
        w.Select(QStringLiteral("pm.id in (%1)").arg(ids.join(QStringLiteral(", "))));
        QCOMPARE(w.Data().RecordCount(), ids.size());
        w.Type(a, PayeColumn, QStringLiteral("12,34"));
        if (scenario.startsWith(QStringLiteral("paste"))) {
            // CONSOMME of every wallet loaded, from the first one down, in one Ctrl+V
            QStringList values;
            for (int i = 0; i < w.Data().RecordCount(); ++i)
                values.append(QStringLiteral("%1,%2").arg(3 + i % 40).arg(i % 100, 2, 10, QLatin1Char('0')));
            QGuiApplication::clipboard()->setText(values.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
            TDBGrid* grid = w.Window->DBGrid1;
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, ConsoColumn));
            auto* actions = w.Window->findChild<TGridActions*>();
            QVERIFY(actions);
            if (scenario == QStringLiteral("paste killed while recorded")) {
                // what must come back: the set before the paste; stopped at the log's fourth
                // write, the paste's record has begun and is not whole
                PrintPending(w.Data());
                StoppingWriter::Armed = 4;
                actions->ActionPaste->trigger();
                QFAIL("the paste's record ended before the kill");
            }
            actions->ActionPaste->trigger();
            PrintPending(w.Data());
        } else if (scenario == QStringLiteral("undo")) {
            w.Type(b, ConsoColumn, QStringLiteral("5,5"));
            w.Window->DBGrid1->setCurrentIndex(w.Window->DBGrid1->model()->index(w.RowOf(b), 0));
            w.Window->RevertCurrent();
        } else if (scenario == QStringLiteral("conflict")) {
            w.Type(b, PayeColumn, QStringLiteral("8"));
            // another workstation writes b meanwhile; the refused Valider's conflict is settled
            // by keeping the correction on top of what it wrote
            auto other = std::make_unique<TSQLConnection>();
            for (const char* name : {"Database", "User_Name", "Password"})
                other->SetParamValue(QLatin1String(name), w.Module->Database->ParamValue(QLatin1String(name)));
            other->Open();
            {
                TTransaction t(*other);
                TStatement(t, QStringLiteral("update PORTE_MONNAIE set PAYE = PAYE + 3 where ID = %1").arg(b)).Execute();
                t.Commit();
            }
            other.reset();
            WhenModal<TConflictDialog>([](TConflictDialog* dialog) { QTest::mouseClick(dialog->KeepButton, Qt::LeftButton); });
            QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
            QTRY_VERIFY(!w.Window->Busy());
            QCOMPARE(w.Data().ChangeCount(), 2);
        } else if (scenario == QStringLiteral("valider")) {
            w.Type(b, ConsoColumn, QStringLiteral("5,5"));
            // killed between the writes and the commit
            TSqlTrace trace([](const QString& line) {
                if (TSqlTrace::IsWrite(line)) {
                    Ready();
                    std::this_thread::sleep_for(std::chrono::hours(1));
                }
            });
            QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
            QFAIL("the Valider ended before the kill");
        }
        Ready();
        QTest::qWait(3600 * 1000);
    }
};

class TestRecoveryKill : public QObject {
    Q_OBJECT
private slots:
    void resumedAfterKill_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("changedMeanwhile");
        QTest::newRow("after 1 cell") << "cell" << false;
        QTest::newRow("after 1 cell, the wallet changed before the restart") << "cell" << true;
        QTest::newRow("after an undo") << "undo" << false;
        QTest::newRow("after a conflict settled") << "conflict" << false;
        QTest::newRow("during a Valider") << "valider" << false;
    }
    void resumedAfterKill()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, changedMeanwhile);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const QList<int> ids = ThreeWallets(*db);
        const int a = ids[0], b = ids[1];
        const QString loadedA = Amounts(*db, a), loadedB = Amounts(*db, b);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(ChildVariable), scenario);
        environment.insert(QStringLiteral("TERVANE_RECOVERY_IDS"), QStringLiteral("%1,%2,%3").arg(a).arg(b).arg(ids[2]));
        environment.insert(QStringLiteral("TERVANE_RECOVERY_DATABASE"), db->DatabaseString());
        environment.insert(QStringLiteral("TERVANE_RECOVERY_PASSWORD"), db->ClientPassword());
        environment.insert(QStringLiteral("TERVANE_RECOVERY_PREFIX"), WindowsPaths::Prefix());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setReadChannel(QProcess::StandardOutput);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        QDeadlineTimer deadline(60000);
        while (!out.contains("READY\n") && !deadline.hasExpired() && child.state() == QProcess::Running) {
            child.waitForReadyRead(200);
            out += child.readAllStandardOutput();
        }
        if (!out.contains("READY\n"))
            child.waitForFinished(5000);
        QVERIFY2(out.contains("READY\n"), (out + child.readAllStandardOutput() + child.readAllStandardError()).constData());
        QCOMPARE(::kill(pid_t(child.processId()), SIGKILL), 0);
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // what the operator had when the process died
        QStringList expected;
        QString payeA = QStringLiteral("12,34"), consoA = Cell(*db, a, "CONSOMME");
        expected.append(QStringLiteral("%1: %2 -> %3").arg(a).arg(loadedA, With(loadedA, 1, payeA)));
        if (scenario == QStringLiteral("conflict")) {
            const QString rebased = Amounts(*db, b);
            QVERIFY(rebased != loadedB);
            expected.append(QStringLiteral("%1: %2 -> %3").arg(b).arg(rebased, With(rebased, 1, QStringLiteral("8,00"))));
        } else if (scenario == QStringLiteral("valider")) {
            expected.append(QStringLiteral("%1: %2 -> %3").arg(b).arg(loadedB, With(loadedB, 2, QStringLiteral("5,50"))));
            // the killed commit wrote nothing
            QCOMPARE(Amounts(*db, a), loadedA);
        }
        expected.sort();

        int conflicts = 0;
        if (changedMeanwhile) {
            db->Execute(QStringLiteral("update PORTE_MONNAIE set CONSOMME = CONSOMME + 2 where ID = %1").arg(a));
            consoA = Cell(*db, a, "CONSOMME");
            const QString now = Amounts(*db, a);
            expected.replaceInStrings(QRegularExpression(QStringLiteral("^%1: .*").arg(a)),
                                      QStringLiteral("%1: %2 -> %3").arg(a).arg(now, With(now, 1, payeA)));
            WhenModal<TConflictDialog>([&conflicts](TConflictDialog* dialog) {
                ++conflicts;
                QTest::mouseClick(dialog->KeepButton, Qt::LeftButton);
            });
        }

        TWindow w(*db);
        QTRY_VERIFY(w.Data().Active());
        QTRY_VERIFY(!w.Window->Busy());
        const QStringList shown = w.ShownAtStart + w.Shown;
        QVERIFY2(shown.filter(QRegularExpression(QStringLiteral("^Des corrections non validées du "))).size() == 1,
                 qPrintable(shown.join(u'\n')));
        QCOMPARE(conflicts, changedMeanwhile ? 1 : 0);
        QCOMPARE(PendingSet::Of(w.Data()), expected);

        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QTRY_VERIFY(!w.Window->Busy());
        QCOMPARE(w.Data().ChangeCount(), 0);
        QCOMPARE(Cell(*db, a, "PAYE"), payeA);
        QCOMPARE(Cell(*db, a, "CONSOMME"), consoA);
        if (scenario == QStringLiteral("conflict"))
            QCOMPARE(Cell(*db, b, "PAYE"), QStringLiteral("8,00"));
        else if (scenario == QStringLiteral("valider"))
            QCOMPARE(Cell(*db, b, "CONSOMME"), QStringLiteral("5,50"));
        else
            QCOMPARE(Amounts(*db, b), loadedB);
        QCOMPARE(PendingSet::Of(w.Window->Recovery()->Store()->Current()), QStringList());
    }

    // A paste is recorded whole or not at all: killed in the middle of writing its record, the
    // next start gives back the one cell typed before it; killed once it is written, every
    // pasted wallet with that cell.
    void pasteIsRecordedWhole_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("killed while its record is written") << "paste killed while recorded";
        QTest::newRow("killed after it") << "paste recorded";
    }
    void pasteIsRecordedWhole()
    {
        QFETCH(QString, scenario);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        QList<int> ids;
        for (const QString& id : Ids(*db, QStringLiteral("select ID from PORTE_MONNAIE where PAYE > 0 and CONSOMME is not null rows %1")
                                              .arg(PastedWallets)))
            ids.append(id.toInt());
        QCOMPARE(ids.size(), PastedWallets);

        QProcess child;
        const QByteArray out = StartChild(child, scenario, ids, *db);
        QVERIFY2(out.contains("READY\n"), (out + child.readAllStandardError()).constData());
        QCOMPARE(::kill(pid_t(child.processId()), SIGKILL), 0);
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QStringList expected;
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("PENDING "))
                expected.append(QString::fromUtf8(line.mid(8)));
        expected.sort();
        // a pasted value equal to the one loaded leaves its wallet unchanged: nearly all others are
        if (scenario == QStringLiteral("paste recorded"))
            QVERIFY2(expected.size() > PastedWallets * 9 / 10, qPrintable(QString::number(expected.size())));
        else
            QCOMPARE(expected.size(), 1);

        TWindow w(*db);
        QTRY_VERIFY(w.Data().Active());
        QTRY_VERIFY(!w.Window->Busy());
        QCOMPARE(PendingSet::Of(w.Data()), expected);
        QCOMPARE(PendingSet::Of(w.Window->Recovery()->Store()->Current()), expected);
        w.Data().CancelUpdates();
        QCOMPARE(PendingSet::Of(w.Window->Recovery()->Store()->Current()), QStringList());
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    TestEnvironment::Init();
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        // the parent's prefix: its store is the one the parent reads back
        WindowsPaths::SetPrefix(qEnvironmentVariable("TERVANE_RECOVERY_PREFIX"));
        // the store's default file system for the child's life
        const TWriteHookVfs writes(StoppingWriter::Hook);
        TChild child;
        return QTest::qExec(&child, argc, argv);
    }
    TestRecoveryKill test;
    return TestEnvironment::Finish(QTest::qExec(&test, argc, argv));
}

#include "tst_recovery_kill.moc"
