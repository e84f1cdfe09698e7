// A long call off the GUI thread: the event loop turns meanwhile, the caller gets the work's
// error, a stop reaches the work, and a worker thread is always joined, however it is stopped.
#include "testsupport/TestPrefix.h"
#include "platform/errors/Exception.h"
#include "platform/widgets/BackgroundTask.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

// Each slot starts a task on the test's own thread and checks, once Run has returned, what Run
// must leave behind: the work finished or stopped, Running false, and the task ready to run again.
class TestBackgroundTask : public QObject {
    Q_OBJECT
private slots:
    void theWindowStaysAliveAndGetsTheResult()
    {
        TBackgroundTask task;
        std::atomic<bool> release = false;
        int turns = 0;
        QTimer timer;
        // The timer can only fire while Run keeps the event loop turning; each tick checks that
        // the task still reports Running, and the fifth tick releases the work, so turns >= 5
        // proves the loop ran throughout.
        connect(&timer, &QTimer::timeout, this, [&] {
            QVERIFY(task.Running());
            if (++turns == 5)
                release = true;
        });
        timer.start(1);
        int result = 0;
        // The work spins until release is set, and only the timer sets it: a Run that blocked the
        // event loop would never return here.
        task.Run([&] {
            while (!release)
                std::this_thread::sleep_for(1ms);
            result = 42;
        });
        QVERIFY(!task.Running());
        QVERIFY(turns >= 5);
        QCOMPARE(result, 42);
    }

    void theWorksErrorReachesTheCaller()
    {
        TBackgroundTask task;
        try {
            // The exception is thrown on the worker thread; Run is expected to rethrow it on the
            // caller with its message unchanged.
            task.Run([] { throw Exception(QStringLiteral("refusé")); });
            QFAIL("no error");
        } catch (const Exception& e) {
            QCOMPARE(e.Message(), QStringLiteral("refusé"));
        }
        QVERIFY(!task.Running());
        // and the task serves again
        bool ran = false;
        task.Run([&] { ran = true; });
        QVERIFY(ran);
    }

    void aStopReachesTheWork()
    {
        TBackgroundTask task;
        std::atomic<int> stops = 0;
        // Two cancels, 20 ms apart, while the work only ends after its stop callback has run
        // twice: the second Cancel must still reach the work, not be dropped because the first one
        // already came.
        QTimer::singleShot(20, &task, [&] { task.Cancel(); });
        QTimer::singleShot(40, &task, [&] { task.Cancel(); });
        task.Run(
            [&] {
                while (stops < 2)
                    std::this_thread::sleep_for(1ms);
            },
            [&] { ++stops; });
        QVERIFY(task.Cancelled());
        QCOMPARE(stops.load(), 2);
    }

    void destroyingTheTaskWaitsForItsWork()
    {
        auto* task = new TBackgroundTask;
        std::atomic<bool> stopped = false;
        std::atomic<bool> ended = false;
        bool endedWhenDestroyed = false;
        // The task is deleted from inside the event loop its own Run is turning;
        // endedWhenDestroyed records whether the destructor returned only after the work ended,
        // and the work sleeps 50 ms after its stop, so a destructor that did not wait would read
        // ended as false.
        QTimer::singleShot(20, qApp, [&] {
            delete task;
            endedWhenDestroyed = ended;
        });
        task->Run(
            [&] {
                while (!stopped)
                    std::this_thread::sleep_for(1ms);
                // the work takes a moment to wind up after the stop
                std::this_thread::sleep_for(50ms);
                ended = true;
            },
            [&] { stopped = true; });
        QVERIFY(ended);
        QVERIFY2(endedWhenDestroyed, "the task was destroyed while its work still ran");
    }

    // the quitting tests come last: once asked to quit, the next event loops leave at once
    void quittingStopsTheWorkAndWaitsForIt()
    {
        TBackgroundTask task;
        std::atomic<bool> stopped = false;
        bool ended = false;
        // Nothing calls Cancel here; the work can only end once stopped is set, so ended proves
        // that quitting the application sent the stop and that Run waited for the work.
        QTimer::singleShot(20, qApp, [] { QCoreApplication::exit(0); });
        task.Run(
            [&] {
                while (!stopped)
                    std::this_thread::sleep_for(1ms);
                ended = true;
            },
            [&] { stopped = true; });
        QVERIFY(ended);
        QVERIFY(task.Cancelled());
    }

    void quittingAsksAgainAStopThatWasIgnoredOrFailed_data()
    {
        QTest::addColumn<bool>("firstStopThrows");
        QTest::newRow("the first stop has no effect") << false;
        QTest::newRow("the first stop fails") << true;
    }
    void quittingAsksAgainAStopThatWasIgnoredOrFailed()
    {
        // a server that does not look at the first stop: only the second one ends the work
        QFETCH(bool, firstStopThrows);
        TBackgroundTask task;
        // A short grace, so the second stop follows soon after the first one is ignored or throws;
        // the work gives up on its own after 10 s and flags endedAlone if the second stop never
        // came.
        task.StopGraceMs = 50;
        std::atomic<int> stops = 0;
        std::atomic<bool> endedAlone = false;
        QTimer::singleShot(20, qApp, [] { QCoreApplication::exit(0); });
        task.Run(
            [&] {
                QElapsedTimer clock;
                clock.start();
                while (stops < 2) {
                    if (clock.elapsed() > 10000) {
                        endedAlone = true;
                        return;
                    }
                    std::this_thread::sleep_for(1ms);
                }
            },
            [&] {
                // In the throwing row, the first stop raises an Exception; Run is expected to
                // swallow it and ask again, not rethrow it or stop waiting.
                if (++stops == 1 && firstStopThrows)
                    throw Exception(QStringLiteral("le serveur refuse l'arrêt"));
            });
        QVERIFY2(!endedAlone, "the work was waited for after one stop only");
        QCOMPARE(stops.load(), 2);
        QVERIFY(task.Cancelled());
        QVERIFY(!task.Running());
    }

};

TERVANE_TEST_MAIN(TestBackgroundTask)
#include "tst_backgroundtask.moc"
