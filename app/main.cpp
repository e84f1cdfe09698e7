#include "app/CommandLine.h"
#include "app/Startup.h"
#include "platform/widgets/Application.h"

int main(int argc, char** argv)
{
    // answered before the application object reaches the window system: no display needed
    const CommandLine::TStart start = CommandLine::Start(argc, argv);
    if (start.ExitCode)
        return *start.ExitCode;
    TApplication application(argc, argv);
    return RunProgram(application, start.ConfigurationFolder);
}
