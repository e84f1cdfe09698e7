#include "app/Startup.h"

#include "common/Globals.h"
#include "config/TervaneIniU.h"
#include "data/UDBExpressConnection.h"
#include "editor/FoemMAJData.h"
#include "platform/sql/FirebirdClient.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ErrorGuard.h"
#include "platform/widgets/SignalWatcher.h"

#include <QIcon>
#include <memory>

void InstallConfigurationReporter()
{
    SetConfigurationReporter([](const QString& text) { Dialogs::Information(nullptr, text); });
}

void EndOnSignals(const TSignalWatcher& watcher, TFMAJData& window)
{
    // the window's close without questions belongs here once it has one
    QObject::connect(&watcher, &TSignalWatcher::Received, &window, Guarded([&window] { window.close(); }));
}

int RunProgram(TApplication& application, const QString& configurationFolder)
{
    InstallConfigurationReporter();
    // A logout, a shutdown or an administrator's kill ends the program through its window;
    // the Firebird client would otherwise cut every connection and leave the window up.
    TSignalWatcher endRequests;
    bool endRequested = false;
    QObject::connect(&endRequests, &TSignalWatcher::Received, &application, [&endRequested] { endRequested = true; });
    try {
        FirebirdClient::SetShutdownOnSignal(false);
    } catch (const std::exception&) {
        // a client that cannot be loaded is told when the connection first needs it
    }
    application.setApplicationVersion(QStringLiteral(TERVANE_VERSION));
    // the launcher's name and icon: desktops match the window with them
    TApplication::setDesktopFileName(QStringLiteral("maj-porte-monnaie"));
    TApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("maj-porte-monnaie")));

    // application-owned, destroyed explicitly after the window
    std::unique_ptr<TDBExpressConnection> module(new TDBExpressConnection(&application, configurationFolder));
    SharedSQLConnection = module->Database;

    std::unique_ptr<TFMAJData> window;
    try {
        window = std::make_unique<TFMAJData>();
    } catch (const std::exception& error) {
        TApplication::ShowException(error);
        return 1;
    }
    // asked to end while the window was being built
    if (endRequested)
        return 0;
    EndOnSignals(endRequests, *window);
    window->show();
    const int result = application.exec();
    window.reset();
    module.reset();
    return result;
}
