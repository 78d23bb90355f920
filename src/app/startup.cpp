#include "app/startup.h"

#include "app/window_placement.h"

#include "app/application.h"
#include "app/command_line.h"
#include "app/error_hooks.h"
#include "app/exit_signals.h"
#include "app/first_frame.h"
#include "app/lumora_vpn_app.h"
#include "app/startup_log.h"
#include "app/window_placement.h"
#include "core/di/service_container.h"
#include "core/logging/program_log.h"
#include "core/logging/rotating_log_file.h"
#include "core/platform/deep_link_channel.h"
#include "core/platform/desktop/desktop_integration.h"
#include "core/platform/key_value_store.h"
#include "core/platform/private_directory.h"
#include "core/platform/window_manager.h"
#include "core/utils/task.h"
#include "core/utils/uncaught.h"
#include "features/connection/presentation/auto_connect.h"
#include "features/connection/presentation/quick_connect.h"


#include <QQuickWindow>
#include <QStandardPaths>

#include <stdexcept>

namespace lumora {

namespace {
struct StoreSpec {
    const char* name;
    KeyValueStore::ValueType type;
};

constexpr StoreSpec startupStores[] = {
    {"config_cache", KeyValueStore::ValueType::string},
    {"servers_cache", KeyValueStore::ValueType::string},
    {"connection_profile_cache", KeyValueStore::ValueType::string},
    {"settings", KeyValueStore::ValueType::string},
    {"settings_flags", KeyValueStore::ValueType::boolean},
};

// For the start-up benchmark: report when the first frame is on screen, then quit.
void exitAfterFirstFrameWhenAsked(Application& application, QQuickWindow* window)
{
    if (!qEnvironmentVariableIsSet("LUMORA_EXIT_AFTER_FIRST_FRAME") || !window)
        return;
    QObject::connect(window, &QQuickWindow::frameSwapped, &application, [&application] {
        fputs("first frame\n", stdout);
        fflush(stdout);
        application.quit();
    }, Qt::SingleShotConnection);
}
} // namespace

Startup::Startup(Application& application, PlatformServices platform, QUrl rootView)
    : _application(application), _platform(std::move(platform)),
      _rootViewUrl(rootView.isEmpty() ? LumoraVpnApp::mainView() : std::move(rootView)),
      _stores(std::make_shared<KeyValueStore>())
{
}

Startup::~Startup() = default;

int Startup::run()
{
    installErrorHooks();
    ProgramLog::install(RotatingLogFile::defaultFolder());
    startupLog(QStringLiteral("=== main start ==="));
    // A second start hands its redeem link, or else a request to show the window, to the running
    // program and ends: two copies would compete for the tunnel.
    const std::optional<QString> startRoute = DeepLinkChannel::routeFromArguments(QCoreApplication::arguments());
    if (DeepLinkChannel::handOff(startRoute.value_or(QString(DeepLinkChannel::showRequest))))
        return 0;
    try {
        initLocalStores();
    } catch (...) {
        // Without even the fallback directory there is nowhere to keep settings: give up.
        reportUncaught(std::current_exception());
        return 1;
    }
    initializeDependencies();
    _platform.keyValueStore = _stores;
    _platform.initialLocation = startRoute.value_or(QString());
    _container = std::make_unique<ServiceContainer>(std::move(_platform));
    // A termination signal ends the program the way "Salir" does.
    _exitSignals = std::make_unique<ExitSignals>([this] { return _container->shutDown(); });
    _rootView = std::make_unique<LumoraVpnApp>(*_container);
    if (!_rootView->mount(_rootViewUrl)) {
        // Without its window the program could only hang on to the link socket: end instead.
        startupLog(QStringLiteral("root view FAILED: the root view could not be loaded\n") + currentStack());
        return 1;
    }
    _rootView->startDeepLinks();
    startupLog(QStringLiteral("runApp returned"));
    setUpWindow(CommandLine::startsHidden(QCoreApplication::arguments()));
    startAutoConnect();
    exitAfterFirstFrameWhenAsked(_application, _rootView->window());
    const int code = _application.exec();
    // No connection starts while the program ends.
    _autoConnect.reset();
    // Whatever way the loop ended, nothing of the connection outlives the program.
    QCoro::waitFor(_container->shutDown());
    return code;
}

void Startup::initLocalStores()
{
    const QString supportDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!supportDir.isEmpty() && _stores->init(supportDir).isSuccess())
        return;
    // The shared temporary folder is open to every user: keep the stores in this user's own folder.
    auto fallback = _stores->init(PrivateDirectory::userTempPath());
    if (fallback.isFailure())
        throw std::runtime_error(fallback.error().toString().toStdString());
}

void Startup::initializeDependencies()
{
    for (const auto& store : startupStores) {
        auto opened = _stores->openStore(QString::fromLatin1(store.name), store.type);
        if (opened.isFailure()) {
            startupLog(QStringLiteral("initializeDependencies FAILED: ") + opened.error().toString()
                       + QLatin1Char('\n') + currentStack());
            return;
        }
    }
}

void Startup::setUpWindow(bool hidden)
{
    auto failed = [](const AppError& error) {
        startupLog(QStringLiteral("desktop integration FAILED: ") + error.toString() + QLatin1Char('\n') + currentStack());
    };
    WindowManager& window = _container->windowManager();
    auto ready = window.ensureInitialized();
    if (ready.isFailure())
        return failed(ready.error());
    window.setTitle(QStringLiteral("LumoraVPN"));
    const WindowPlacement placement = WindowPlacement::on(window.screenGeometry());
    window.setMinimumSize(placement.minimum);
    window.setSize(placement.size);
    window.move(placement.topLeft);
    // Started for the command line: the program lives in the tray until asked to show itself.
    if (!hidden) {
        window.show();
        window.focus();
    }
    DesktopIntegration& desktop = _container->desktopIntegrationProvider();
    auto started = desktop.init();
    if (started.isFailure())
        return failed(started.error());
    // The integration runs without them, so say why no icon or pop-up appears.
    for (const QString& missing : desktop.missingFacilities())
        startupLog(QStringLiteral("desktop integration: no ") + missing + QStringLiteral(" on this desktop"));
    startupLog(QStringLiteral("desktop integration OK"));
}

void Startup::startAutoConnect()
{
    _autoConnect = std::make_unique<AutoConnect>(_container->autoConnectProvider(), _container->authNotifierProvider(),
                                                 _container->connectionManagerProvider(), _container->connectivity(),
                                                 _container->quickConnectToggleProvider());
    _autoConnect->start(recoverAfterFirstFrame());
}

QCoro::Task<> Startup::recoverAfterFirstFrame()
{
    // The clean-up starts child processes and bus calls.
    if (QQuickWindow* window = _rootView->window(); window && window->isVisible())
        co_await firstFrame(window, _container->clock());
    co_await _container->recoverTunnelLeftovers();
}

} // namespace lumora
