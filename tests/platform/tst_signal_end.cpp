// SIGTERM, SIGINT and SIGHUP reach the program through its watcher, and the Firebird client no
// longer shuts every connection down behind its back: a child process attached to a database
// is sent each signal, its watcher fires and its connection still works afterwards. The same
// child with the client left to its own handling shows the fault this prevents.
#include "testsupport/TestDatabase.h"
#include "testsupport/TestPrefix.h"

#include <QProcess>
#include <csignal>
#include <ibase.h>

class TestSignalEnd : public QObject {
    Q_OBJECT
private slots:
    void connectionOutlivesTheSignal_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("works");
        QTest::addColumn<int>("clientStep");
        QTest::newRow("SIGTERM") << SIGTERM << QStringLiteral("watch-first") << true << fb_shut_confirmation;
        QTest::newRow("SIGINT") << SIGINT << QStringLiteral("watch-first") << true << fb_shut_confirmation;
        QTest::newRow("SIGHUP") << SIGHUP << QStringLiteral("watch-first") << true << 0;
        QTest::newRow("SIGTERM, watcher after the attachment") << SIGTERM << QStringLiteral("attach-first") << true << 0;
        QTest::newRow("SIGINT, watcher after the attachment") << SIGINT << QStringLiteral("attach-first") << true << 0;
        // what the program no longer lets happen
        QTest::newRow("SIGTERM, client left to itself") << SIGTERM << QStringLiteral("client-default") << false << fb_shut_finish;
    }
    void connectionOutlivesTheSignal()
    {
        QFETCH(int, number);
        QFETCH(QString, mode);
        QFETCH(bool, works);
        QFETCH(int, clientStep);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(TERVANE_SIGNAL_CHILD), {db->DatabaseString(), db->ClientPassword(), mode});
        QStringList lines;
        while (!lines.contains(QStringLiteral("ready"))) {
            QVERIFY2(child.canReadLine() || child.waitForReadyRead(60000), qPrintable(lines.join(u'\n')));
            while (child.canReadLine())
                lines.append(QString::fromUtf8(child.readLine()).trimmed());
        }
        QCOMPARE(lines.first(), QStringLiteral("query ok"));

        QCOMPARE(::kill(pid_t(child.processId()), number), 0);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        lines = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u'\n');
        QCOMPARE(lines.value(0), QStringLiteral("watcher %1").arg(number));
        // the client's own shutdown runs on a thread of its own, awaited by the child for 20 s;
        // on a loaded machine it has not started at all within that time
        if (clientStep != 0 && lines.value(1) == QStringLiteral("client step 0")) {
            if (!works)
                QSKIP("the Firebird client's own shutdown did not start within 20 s: the fault cannot be shown in this run");
            QCOMPARE(lines.value(2), QStringLiteral("query ok"));
            QSKIP("the Firebird client's own shutdown did not start within 20 s: the connection outlived the signal, "
                  "but the client's step cannot be checked in this run");
        }
        QCOMPARE(lines.value(1), QStringLiteral("client step %1").arg(clientStep));
        if (works)
            QCOMPARE(lines.value(2), QStringLiteral("query ok"));
        else
            QVERIFY2(lines.value(2).startsWith(QStringLiteral("query failed:")) && lines.value(2).contains(QStringLiteral("shutdown")),
                     qPrintable(lines.value(2)));
    }
};

TERVANE_TEST_MAIN(TestSignalEnd)
#include "tst_signal_end.moc"
