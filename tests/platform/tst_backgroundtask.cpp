// A long call off the GUI thread: the event loop turns meanwhile, the caller gets the work's
// error, and a stop reaches the work.
#include "testsupport/TestPrefix.h"
#include "platform/errors/Exception.h"
#include "platform/widgets/BackgroundTask.h"

#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

class TestBackgroundTask : public QObject {
    Q_OBJECT
private slots:
    void theWindowStaysAliveAndGetsTheResult()
    {
        TBackgroundTask task;
        std::atomic<bool> release = false;
        int turns = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            QVERIFY(task.Running());
            if (++turns == 5)
                release = true;
        });
        timer.start(1);
        int result = 0;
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

    void quittingStopsTheWorkAndWaitsForIt()
    {
        TBackgroundTask task;
        std::atomic<bool> stopped = false;
        bool ended = false;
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
};

TERVANE_TEST_MAIN(TestBackgroundTask)
#include "tst_backgroundtask.moc"
