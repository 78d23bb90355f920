// Idle CPU of the client: root view, tray, connection manager and simulated tunnel, connected to
// lumora-devbackend on loopback, first with the window shown and then hidden in the tray (closed
// while signed in). Runs on an Xvfb display with a trayer tray host when both are installed,
// otherwise offscreen. Prints the process's CPU time and the frames drawn per phase, and at the
// end each figure next to its references: the signed-in window shown while disconnected, and the
// hidden window.
//
// The simulated tunnel reports traffic every second, so a connected client wakes once a second.
// The reference phase prices that wake-up alone: the same process, disconnected and hidden, with
// an empty 1 s timer. Hidden phases run three times (this machine's noise is of their size) and
// print each run and the median.
//
//   bench_idle_cpu [seconds per run]   (default 20)
#include "app/application.h"
#include "app/lumora_vpn_app.h"
#include "core/di/service_container.h"
#include "core/platform/desktop/desktop_integration.h"
#include "core/platform/desktop/xdg_launch_at_login.h"
#include "core/platform/key_value_store.h"
#include "core/platform/window_manager.h"
#include "core/utils/task.h"
#include "dev_backend_process.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/presentation/quick_connect.h"
#include "in_memory_secure_storage.h"
#include "tray_desktop.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <QQuickWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

using namespace lumora;

namespace {
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runUntil(const std::function<bool()>& condition, int limitMs)
{
    for (int waited = 0; waited < limitMs && !condition(); waited += 50)
        runFor(50);
    return condition();
}

// Counted on the render thread where there is one.
std::atomic<int> framesDrawn = 0;

struct Phase {
    double cpuPercent; // of one core
    double framesPerSecond;
};

// The median of `runs` runs of `seconds` each.
Phase measure(const char* phase, int seconds, int runs)
{
    runFor(2000); // let the change settle (animations stop, pending replies land)
    std::vector<Phase> found;
    for (int run = 0; run < runs; ++run) {
        const double before = cpuSeconds();
        const int framesBefore = framesDrawn;
        runFor(seconds * 1000);
        found.push_back({(cpuSeconds() - before) * 100.0 / seconds, double(framesDrawn - framesBefore) / seconds});
        std::printf("%-44s %7.1f ms CPU in %d s = %5.2f %% of one core, %5.1f frames/s\n", phase,
                    found.back().cpuPercent * 10 * seconds, seconds, found.back().cpuPercent, found.back().framesPerSecond);
    }
    std::sort(found.begin(), found.end(), [](const Phase& a, const Phase& b) { return a.cpuPercent < b.cpuPercent; });
    if (runs > 1)
        std::printf("%-44s %7.1f ms CPU in %d s (median)\n", phase, found[found.size() / 2].cpuPercent * 10 * seconds, seconds);
    std::fflush(stdout);
    return found[found.size() / 2];
}
} // namespace

int main(int argc, char* argv[])
{
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    test::TrayDesktop desktop;
    const bool onDesktop = desktop.start();
    if (!onDesktop)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    Application app(argc, argv);
    std::printf("display: %s\n", onDesktop ? "Xvfb with trayer" : qPrintable("offscreen (" + desktop.skipReason() + ")"));

    test::DevBackendProcess backend;
    if (!backend.start()) {
        std::fprintf(stderr, "devbackend: %s\n", qPrintable(backend.errorText()));
        return 1;
    }
    qputenv("LUMORA_API_BASE", backend.baseUrl().toString().toUtf8());
    qputenv("LUMORA_API_CA", backend.caPath().toUtf8());
    QTcpServer healthTarget;
    healthTarget.listen(QHostAddress::LocalHost);

    QTemporaryDir dir;
    auto stores = std::make_shared<KeyValueStore>();
    stores->init(dir.path());
    for (const char* name : {"config_cache", "servers_cache", "connection_profile_cache", "settings"})
        stores->openStore(name, KeyValueStore::ValueType::string);
    stores->openStore("settings_flags", KeyValueStore::ValueType::boolean);
    PlatformServices platform;
    platform.keyValueStore = stores;
    platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
    platform.launchAtLogin = std::make_shared<XdgLaunchAtLogin>(dir.path() + "/autostart");
    platform.simulateTunnel = true;
    platform.healthProbePort = healthTarget.serverPort();
    ServiceContainer services(platform);

    LumoraVpnApp root(services);
    if (!root.mount()) {
        std::fprintf(stderr, "the root view did not load\n");
        return 1;
    }
    WindowManager& window = services.windowManager();
    if (window.ensureInitialized().isFailure())
        return 1;
    window.setSize(QSize(420, 760));
    window.show();
    auto* quickWindow = qobject_cast<QQuickWindow*>(QGuiApplication::topLevelWindows().value(0));
    if (!quickWindow)
        return 1;
    QObject::connect(quickWindow, &QQuickWindow::frameSwapped, [] { ++framesDrawn; });
    const Result<void> started = services.desktopIntegrationProvider().init();
    if (started.isFailure()) {
        std::fprintf(stderr, "desktop integration: %s\n", qPrintable(started.error().toString()));
        return 1;
    }
    std::printf("tray host: %s\n", services.desktopIntegrationProvider().missingFacilities().contains("tray host") ? "none" : "yes");

    AuthNotifier& auth = services.authNotifierProvider();
    runUntil([&] { return auth.currentState().status == AuthStatus::unauthenticated; }, 15000);
    QCoro::waitFor(auth.login("demo@lumoravpn.com", "demo1234", true));
    ConnectionManager& manager = services.connectionManagerProvider();
    spawn(services.quickConnectToggleProvider().toggle()); // the tray's action
    if (!runUntil([&] { return manager.currentState().status == TunnelStatus::connected; }, 60000)) {
        std::fprintf(stderr, "did not connect\n");
        return 1;
    }

    const Phase connectedShown = measure("connected, window shown", seconds, 3);
    QCoro::waitFor(manager.disconnect());
    const Phase disconnectedShown = measure("reference: disconnected, window shown", seconds, 3);
    spawn(services.quickConnectToggleProvider().toggle());
    if (!runUntil([&] { return manager.currentState().status == TunnelStatus::connected; }, 60000)) {
        std::fprintf(stderr, "did not connect again\n");
        return 1;
    }
    QGuiApplication::topLevelWindows().value(0)->close(); // signed in: hides to the tray
    if (window.isVisible()) {
        std::fprintf(stderr, "closing did not hide the window\n");
        return 1;
    }
    const Phase connectedHidden = measure("connected, hidden in the tray", seconds, 3);
    const bool stillConnected = manager.currentState().status == TunnelStatus::connected;
    std::printf("still connected: %s\n", stillConnected ? "yes" : "no");

    QCoro::waitFor(manager.disconnect());
    QTimer wakeUp;
    QObject::connect(&wakeUp, &QTimer::timeout, [] {});
    wakeUp.start(1000);
    const Phase hiddenReference = measure("reference: disconnected, hidden, 1 s wake-up", seconds, 3);

    std::printf("\nmedians, %% of one core (frames/s):\n");
    std::printf("  connected, window shown   %5.2f %% (%4.1f)   disconnected, window shown %5.2f %% (%4.1f)   ratio %.2f\n",
                connectedShown.cpuPercent, connectedShown.framesPerSecond, disconnectedShown.cpuPercent,
                disconnectedShown.framesPerSecond, connectedShown.cpuPercent / disconnectedShown.cpuPercent);
    std::printf("  connected, hidden         %5.2f %% (%4.1f)   disconnected, hidden, 1 s wake-up %5.2f %% (%4.1f)\n",
                connectedHidden.cpuPercent, connectedHidden.framesPerSecond, hiddenReference.cpuPercent,
                hiddenReference.framesPerSecond);
    return stillConnected ? 0 : 1;
}
