#include "app/Startup.h"

#include "common/Globals.h"
#include "config/TervaneIniU.h"
#include "data/UDBExpressConnection.h"
#include "editor/FoemMAJData.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"

#include <QIcon>
#include <memory>

void InstallConfigurationReporter()
{
    SetConfigurationReporter([](const QString& text) { Dialogs::Information(nullptr, text); });
}

int RunProgram(TApplication& application, const QString& configurationFolder)
{
    InstallConfigurationReporter();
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
    window->show();
    const int result = application.exec();
    window.reset();
    module.reset();
    return result;
}
