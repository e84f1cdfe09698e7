#include "app/CommandLine.h"
#include "app/Startup.h"
#include "platform/widgets/Application.h"

int main(int argc, char** argv)
{
    if (const std::optional<int> answered = CommandLine::AnswerBeforeStart(argc, argv))
        return *answered;
    TApplication application(argc, argv);
    const CommandLine::TStart start = CommandLine::Start(application.arguments());
    if (start.ExitCode)
        return *start.ExitCode;
    return RunProgram(application, start.ConfigurationFolder);
}
