#include "app/application.h"
#include "app/command_line.h"
#include "app/startup.h"

int main(int argc, char** argv)
{
    // "--status", "--connect", … are answered by the running program; "--help" here.
    if (const std::optional<int> answered = lumora::CommandLine::run(argc, argv))
        return *answered;
    lumora::Application application(argc, argv);
    lumora::Startup startup(application);
    return startup.run();
}
