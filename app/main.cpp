#include "app/CommandLine.h"
#include "app/Startup.h"
#include "platform/widgets/Application.h"

int main(int argc, char** argv)
{
    // answered before the application object reaches the window system: no display needed
    const CommandLine::TStart start = CommandLine::Start(argc, argv);
    if (start.ExitCode)
        return *start.ExitCode;
    // with no display for its box, a start without a suite is told on the terminal alone
    if (!CommandLine::DisplayExpected(argc, argv))
        if (const std::optional<QString> noSuite = NoSuiteText(start.ConfigurationFolder)) {
            CommandLineHelp::Print(stderr, *noSuite + u'\n');
            return 1;
        }
    TApplication application(argc, argv);
    return RunProgram(application, start.ConfigurationFolder);
}
