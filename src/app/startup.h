#pragma once

#include <memory>

namespace lumora {

class Application;
class KeyValueStore;
class LumoraVpnApp;
class ServiceContainer;

// The program's start-up sequence, from the error hooks to the shown window. Each failing step is
// logged and the program still comes up whenever the window can be shown.
class Startup {
public:
    explicit Startup(Application& application);
    ~Startup();

    // Runs the sequence and then the event loop; returns the program's exit code.
    int run();

private:
    void initLocalStores();
    void initializeDependencies();
    void setUpWindow();

    Application& _application;
    std::shared_ptr<KeyValueStore> _stores;
    std::unique_ptr<ServiceContainer> _container;
    std::unique_ptr<LumoraVpnApp> _rootView;
};

} // namespace lumora
