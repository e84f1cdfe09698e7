#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <exception>
#include <functional>

class QThread;

/// One long call (a selection, a commit) run off the GUI thread while the window stays alive:
/// Run starts the work on a worker thread and turns the event loop until the work has ended, so
/// that the window repaints, can be moved and takes the operator's "stop". The work's exception
/// is raised again by Run, on the GUI thread.
///
/// The work uses a database connection that nothing else may use meanwhile: the caller keeps
/// every control that would reach the connection or the data unavailable while Run runs.
///
/// A worker thread is always joined, never left running: when the application quits or the
/// task is destroyed while a work runs, the work is stopped and waited for, the stop asked
/// again every StopGraceMs (a second stop may insist harder: see Run's `cancel`).
class TBackgroundTask : public QObject {
    Q_OBJECT
public:
    explicit TBackgroundTask(QObject* parent = nullptr);
    /// Stops a running work and waits for it to end.
    ~TBackgroundTask() override;

    /// Milliseconds between two stops while a work that must end is waited for.
    int StopGraceMs = 5000;

    /// Runs `work` on a worker thread; `cancel`, called on the GUI thread by Cancel, must make
    /// the work end soon (the engine's cancel of the running call). Returns when the work has
    /// ended; raises what it raised.
    void Run(std::function<void()> work, std::function<void()> cancel = {});
    bool Running() const { return FRunning; }
    /// Asks the running work to stop, calling `cancel` again at each call (a second stop may
    /// insist harder); nothing when none runs. Never throws: a `cancel` that fails is logged,
    /// and the next stop tries again.
    void Cancel() noexcept;
    /// Whether the last Run was asked to stop.
    bool Cancelled() const { return FCancelled; }
    /// The same, for the work to look at between two steps: cleared when Run starts.
    const std::atomic<bool>& CancelRequested() const { return FCancelled; }
    /// Milliseconds since the running (or last) work started.
    qint64 ElapsedMs() const { return FClock.isValid() ? FClock.elapsed() : 0; }
    /// Stops the running work and waits until its thread has ended, asking again every
    /// StopGraceMs; nothing when none runs. For an owner whose work uses what it is about to
    /// destroy.
    void StopAndWait() noexcept;

signals:
    /// Now and then while the work runs (a tenth of a second), for a progress display.
    void Tick();

private:
    std::function<void()> FCancel;
    QElapsedTimer FClock;
    bool FRunning = false;
    std::atomic<bool> FCancelled = false;
    /// The running work's thread, owned by Run.
    QThread* FThread = nullptr;
};
