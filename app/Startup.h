#pragma once

#include <QString>
#include <optional>

class TApplication;
class TFMAJData;
class TSignalWatcher;

/// The program's start-up: the connection module (reading the suite configuration, from
/// `configurationFolder`'s Tervane.ini when that folder holds one), the shared connection,
/// the wallet window, the event loop; then the window and the module are destroyed in that
/// order. A start that finds no suite says so and ends (status 1) before anything is written;
/// so does a start whose configuration cannot be read. A failure while the window is built
/// is shown once and the program ends before the window shows.
int RunProgram(TApplication& application, const QString& configurationFolder = QString());

/// SIGTERM, SIGINT and SIGHUP, as `watcher` reports them, close `window` without questions (an
/// open dialog is hidden unanswered), its pending corrections kept in the recovery store for the
/// next start: the program ends when it does, with exit status 0.
void EndOnSignals(const TSignalWatcher& watcher, TFMAJData& window);
/// What the operator reads when there is no suite to work on (the installation folder that
/// the suite's rules give does not exist): where the program looked and how to get a demo
/// suite. Nothing when there is one. Reads the registry, writes nothing.
std::optional<QString> NoSuiteText(const QString& configurationFolder = QString());

/// The configuration's messages in the platform's plain message box, as the program shows them.
void InstallConfigurationReporter();
