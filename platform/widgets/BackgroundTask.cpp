#include "platform/widgets/BackgroundTask.h"

#include "platform/errors/Exception.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <stdexcept>

TBackgroundTask::TBackgroundTask(QObject* parent) : QObject(parent) {}

TBackgroundTask::~TBackgroundTask()
{
    // destroyed from an event handler while Run turns the loop: Run sees it and touches
    // nothing of the task afterwards
    StopAndWait();
}

void TBackgroundTask::Run(std::function<void()> work, std::function<void()> cancel)
{
    if (FRunning)
        throw std::logic_error("TBackgroundTask: one work at a time");
    FCancel = std::move(cancel);
    FCancelled = false;
    FRunning = true;
    FClock.start();
    const QPointer<TBackgroundTask> self(this);

    std::exception_ptr error;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&work, &error] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    const auto ended = qScopeGuard([&] {
        // whatever left the loop, the thread has ended before it is destroyed
        thread->wait();
        if (self) {
            FThread = nullptr;
            FRunning = false;
            FCancel = nullptr;
        }
    });
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer tick;
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, this, &TBackgroundTask::Tick);
    tick.start();
    FThread = thread.get();
    thread->start();
    // an application that quits leaves the loop early: the work is stopped and waited for
    while (!thread->isFinished()) {
        loop.exec();
        if (!self)
            break;
        if (!thread->isFinished())
            StopAndWait();
    }
    thread->wait();
    if (error)
        std::rethrow_exception(error);
}

void TBackgroundTask::Cancel() noexcept
{
    if (!FRunning)
        return;
    FCancelled = true;
    if (!FCancel)
        return;
    try {
        FCancel();
    } catch (const Exception& e) {
        qCWarning(lcTervane).noquote() << "the stop of a running work failed:" << e.Message() << e.Detail();
    } catch (const std::exception& e) {
        qCWarning(lcTervane) << "the stop of a running work failed:" << e.what();
    } catch (...) {
        qCWarning(lcTervane) << "the stop of a running work failed";
    }
}

void TBackgroundTask::StopAndWait() noexcept
{
    if (!FRunning || !FThread)
        return;
    Cancel();
    while (!FThread->wait(QDeadlineTimer(StopGraceMs)))
        Cancel();
}
