#pragma once

#include "core/di/service_container.h"

#include <QCoroTask>
#include <QUrl>

#include <memory>

namespace lumora {

class Application;
class AutoConnect;
class ExitSignals;
class KeyValueStore;
class LumoraVpnApp;

// The program's start-up sequence, from the error hooks to the shown window. Each failing step is
// logged and the program still comes up whenever the window can be shown.
class Startup {
public:
    // `platform` replaces platform facilities of the container and `rootView` the root view's
    // QML file (tests only; the program passes neither).
    explicit Startup(Application& application, PlatformServices platform = {}, QUrl rootView = {});
    ~Startup();

    // Runs the sequence and then the event loop; returns the program's exit code.
    int run();

private:
    void initLocalStores();
    void initializeDependencies();
    void setUpWindow(bool hidden);
    // Auto-connect starts once the leftovers of an earlier run are cleared, and that clean-up
    // once the window has its first frame.
    void startAutoConnect();
    QCoro::Task<> recoverAfterFirstFrame();

    Application& _application;
    PlatformServices _platform;
    QUrl _rootViewUrl;
    std::shared_ptr<KeyValueStore> _stores;
    std::unique_ptr<ServiceContainer> _container;
    std::unique_ptr<LumoraVpnApp> _rootView;
    std::unique_ptr<AutoConnect> _autoConnect;
    std::unique_ptr<ExitSignals> _exitSignals;
};

} // namespace lumora
