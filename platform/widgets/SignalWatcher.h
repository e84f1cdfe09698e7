#pragma once

#include <QObject>
#include <csignal>
#include <initializer_list>
#include <vector>

class QSocketNotifier;

/// The system's requests to end the program, turned into a Qt signal on the thread of the
/// event loop: SIGTERM (a logout, a shutdown, an administrator's kill), SIGINT (Ctrl+C in a
/// terminal) and SIGHUP (the terminal gone) by default. The handler only writes the signal's
/// number into a pipe that a socket notifier watches; whatever the program does about it runs
/// in the event loop, never in the handler.
///
/// One watcher at a time in a process. A library that installs its own handler afterwards
/// (the Firebird client does, for SIGINT and SIGTERM) calls this one too, as the client chains
/// the handlers it finds. Destroyed, the watcher gives the signals their former handling back.
class TSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit TSignalWatcher(QObject* parent = nullptr);
    /// Watches the signals `numbers` (each below 256).
    TSignalWatcher(std::initializer_list<int> numbers, QObject* parent);
    ~TSignalWatcher() override;

signals:
    /// Once for each signal received, in order.
    void Received(int number);

private:
    void Drain();

    QSocketNotifier* FNotifier = nullptr;
    std::vector<int> FNumbers;
    std::vector<struct sigaction> FFormer;
};
