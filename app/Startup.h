#pragma once

class TApplication;

/// The program's start-up: the connection module, the shared connection, the wallet window,
/// the event loop; then the window and the module are destroyed in that order. A failure
/// while the window is built is shown once and the program ends before the window shows.
int RunProgram(TApplication& application);

/// The configuration's messages in the platform's plain message box, as the program shows them.
void InstallConfigurationReporter();
