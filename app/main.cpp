#include "app/Startup.h"
#include "platform/widgets/Application.h"

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    return RunProgram(application);
}
