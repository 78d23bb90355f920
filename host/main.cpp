#include "app/application.h"
#include "app/startup.h"

int main(int argc, char** argv)
{
    lumora::Application application(argc, argv);
    lumora::Startup startup(application);
    return startup.run();
}
