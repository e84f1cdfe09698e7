#include "platform/widgets/BackgroundTask.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <stdexcept>

TBackgroundTask::TBackgroundTask(QObject* parent) : QObject(parent) {}

TBackgroundTask::~TBackgroundTask()
{
    Cancel();
}

void TBackgroundTask::Run(std::function<void()> work, std::function<void()> cancel)
{
    if (FRunning)
        throw std::logic_error("TBackgroundTask: one work at a time");
    FCancel = std::move(cancel);
    FCancelled = false;
    FRunning = true;
    FClock.start();
    const auto ended = qScopeGuard([this] {
        FRunning = false;
        FCancel = nullptr;
    });

    std::exception_ptr error;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&work, &error] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer tick;
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, this, &TBackgroundTask::Tick);
    tick.start();
    thread->start();
    // an application that quits leaves the loop early: the work is stopped and waited for
    while (!thread->isFinished()) {
        loop.exec();
        if (!thread->isFinished()) {
            Cancel();
            thread->wait();
        }
    }
    thread->wait();
    if (error)
        std::rethrow_exception(error);
}

void TBackgroundTask::Cancel()
{
    if (!FRunning)
        return;
    FCancelled = true;
    if (FCancel)
        FCancel();
}
