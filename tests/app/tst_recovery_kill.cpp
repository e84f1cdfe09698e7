// Nothing typed is lost: a window in a process of its own is killed with SIGKILL at a chosen
// point (after a cell, after an undo, after a conflict settled, in the middle of a Valider);
// the next window, here, offers the corrections back, « Reprendre » gives exactly the pending
// set the operator had, and Valider writes it. A wallet another workstation changed between the
// kill and the restart goes to the conflicts' settlement.
//
// The child is this program again, told by its environment which point to reach: it prints
// READY there and waits to be killed.
#include "testsupport/PendingSet.h"
#include "testsupport/SqlTrace.h"
#include "testsupport/WalletWindow.h"
#include "editor/ConflictDialog.h"
#include "editor/RecoveryLink.h"
#include "platform/paths/WindowsPaths.h"

#include <QProcess>
#include <chrono>
#include <csignal>
#include <cstdio>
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
        QCOMPARE(w.Data().RecordCount(), 3);
        w.Type(a, PayeColumn, QStringLiteral("12,34"));
        if (scenario == QStringLiteral("undo")) {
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
            // killed between the block of writes and the commit
            TSqlTrace trace([](const QString& line) {
                if (line.startsWith(QStringLiteral("close cursor: ")) && line.contains(QStringLiteral(" since open: execute block"))) {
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
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    TestEnvironment::Init();
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        // the parent's prefix: its store is the one the parent reads back
        WindowsPaths::SetPrefix(qEnvironmentVariable("TERVANE_RECOVERY_PREFIX"));
        TChild child;
        return QTest::qExec(&child, argc, argv);
    }
    TestRecoveryKill test;
    return TestEnvironment::Finish(QTest::qExec(&test, argc, argv));
}

#include "tst_recovery_kill.moc"
