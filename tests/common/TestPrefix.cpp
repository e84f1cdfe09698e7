/*
 * Gives the test process its environment: a temporary folder made once per process, a path prefix
 * under it, the database client's master object made while that prefix is in force, and recorded
 * dialogs. Finish turns exceptions caught by the application's safety net into a failed run.
 * TTestPrefix moves the prefix to a folder of its own and restores the previous one when it is
 * destroyed.
 */
#include "TestPrefix.h"

#include "app/Startup.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/sql/FirebirdClient.h"
#include "platform/widgets/Dialogs.h"

#include <QDir>

#include <cstdio>

namespace TestEnvironment {

namespace {
QTemporaryDir* ProcessTemp()
{
    // A function-local static, so it is made on the first call and removed at exit; QTemporaryDir
    // replaces the XXXXXX with random characters.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tervane-test-XXXXXX"));
    return &dir;
}
} // namespace

QString ProcessDir()
{
    return ProcessTemp()->path();
}

void Init()
{
    WindowsPaths::SetPrefix(ProcessDir() + QStringLiteral("/prefix"));
    // the engine's root goes under this prefix now, before a test's own prefix comes and goes
    FirebirdClient::Master();
    Dialogs::Scripted().Active = true;
    InstallConfigurationReporter();
}

int Finish(int exitCode)
{
    // A run whose tests all passed (0) but which caught 2 exceptions exits with 1; a run that
    // already failed, say with 3, keeps 3.
    const int caught = TApplication::SafetyNetCount();
    if (caught == 0)
        return exitCode;
    std::fprintf(stderr,
                 "FAIL!  : %d exception(s) reached TApplication::notify(), the last safety net: a slot or an event "
                 "handler let an error out instead of going through Guarded(...) or ErrorGuard::Run "
                 "(platform/widgets/ErrorGuard.h); the critical messages above name its class\n",
                 caught);
    return exitCode != 0 ? exitCode : 1;
}

} // namespace TestEnvironment

// FPrevious is read in the initializer list, before the body swaps the prefix in.
TTestPrefix::TTestPrefix() : FPrevious(WindowsPaths::Prefix())
{
    WindowsPaths::SetPrefix(FDir.path());
}

TTestPrefix::~TTestPrefix()
{
    // Prefixes nest, so they must be destroyed in the reverse order of their making.
    WindowsPaths::SetPrefix(FPrevious);
}

QString TTestPrefix::Local(const QString& windowsPath) const
{
    return WindowsPaths::ToLocal(windowsPath);
}
