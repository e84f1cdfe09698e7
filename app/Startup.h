#pragma once

#include <QString>

class TApplication;
class TFMAJData;
class TSignalWatcher;

/// The program's start-up: the connection module (reading the suite configuration, from
/// `configurationFolder`'s Tervane.ini when that folder holds one), the shared connection,
/// the wallet window, the event loop; then the window and the module are destroyed in that
/// order. A failure while the window is built is shown once and the program ends before the
/// window shows.
int RunProgram(TApplication& application, const QString& configurationFolder = QString());

/// SIGTERM, SIGINT and SIGHUP, as `watcher` reports them, ask `window` to close: the program
/// ends when it does, with exit status 0.
void EndOnSignals(const TSignalWatcher& watcher, TFMAJData& window);

/// The configuration's messages in the platform's plain message box, as the program shows them.
void InstallConfigurationReporter();
