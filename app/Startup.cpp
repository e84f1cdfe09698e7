#include "app/Startup.h"

#include "common/Globals.h"
#include "config/TervaneIniU.h"
#include "data/UDBExpressConnection.h"
#include "editor/FoemMAJData.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"

#include <memory>

void InstallConfigurationReporter()
{
    SetConfigurationReporter([](const QString& text) { Dialogs::Information(nullptr, text); });
}

int RunProgram(TApplication& application)
{
    InstallConfigurationReporter();
    // application-owned, destroyed explicitly after the window
    std::unique_ptr<TDBExpressConnection> module(new TDBExpressConnection(&application));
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
