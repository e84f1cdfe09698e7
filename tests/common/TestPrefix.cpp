#include "TestPrefix.h"

#include "app/Startup.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/sql/FirebirdClient.h"
#include "platform/widgets/Dialogs.h"

#include <QDir>

namespace TestEnvironment {

namespace {
QTemporaryDir* ProcessTemp()
{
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

} // namespace TestEnvironment

TTestPrefix::TTestPrefix() : FPrevious(WindowsPaths::Prefix())
{
    WindowsPaths::SetPrefix(FDir.path());
}

TTestPrefix::~TTestPrefix()
{
    WindowsPaths::SetPrefix(FPrevious);
}

QString TTestPrefix::Local(const QString& windowsPath) const
{
    return WindowsPaths::ToLocal(windowsPath);
}
