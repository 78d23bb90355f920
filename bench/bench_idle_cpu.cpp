// CPU used by the connect screen while nothing happens: visible or hidden, disconnected,
// connecting (progress ring) or connected (pulse and health dot). A client hidden in the tray
// should use none.
//
//   bench_idle_cpu [seconds per case]   (default 5; QT_QPA_PLATFORM picks offscreen or xcb)
#include "app/lumora_vpn_app.h"
#include "core/di/service_container.h"
#include "core/platform/key_value_store.h"
#include "fake_connectivity.h"
#include "features/connection/presentation/connection_state_model.h"
#include "features/connection/presentation/transport_state_model.h"
#include "in_memory_secure_storage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <ctime>

using namespace lumora;

namespace {
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Percent of one core used while the event loop runs for `seconds`.
double measure(int seconds)
{
    QTest::qWait(500); // let the change settle
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    return 100.0 * (processCpuSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000.0);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QTemporaryDir dir;
    auto stores = std::make_shared<KeyValueStore>();
    stores->init(dir.path());
    for (const char* name : {"settings", "config_cache"})
        stores->openStore(name, KeyValueStore::ValueType::string);
    stores->openStore("settings_flags", KeyValueStore::ValueType::boolean);
    PlatformServices platform;
    platform.keyValueStore = stores;
    platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
    platform.connectivity = std::make_shared<test::FakeConnectivity>();
    platform.simulateTunnel = true;
    ServiceContainer services(platform);
    LumoraVpnApp app(services);
    if (!app.mount()) {
        std::fprintf(stderr, "the app did not mount\n");
        return 1;
    }

    QQmlComponent component(&app.engine());
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Lumora\n"
                      "ApplicationWindow { width: 420; height: 760; function showSnackBar(m, e) {}\n"
                      "  ConnectScreen { anchors.fill: parent } }",
                      QUrl("qrc:/bench/Window.qml"));
    std::unique_ptr<QObject> root(component.create(app.engine().rootContext()));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }

    const QList<ConnectionProfile> profiles{
        ConnectionProfile{.protocol = "wireguard", .priority = 1, .endpoint = "198.51.100.7:51820", .transport = "udp"},
        ConnectionProfile{.protocol = "amneziawg", .priority = 2, .endpoint = "198.51.100.7:51821", .transport = "amneziawg"}};
    const ConnectionState connected{.status = TunnelStatus::connected,
                                    .stats = ByteStats{1024, 1024, std::chrono::seconds(5)},
                                    .serverName = "Madrid 1", .serverCountry = "ES",
                                    .protocol = VpnProtocol::wireguard, .availableProfiles = profiles};
    struct Case {
        const char* name;
        ConnectionState state;
        bool visible;
    };
    const Case cases[] = {
        {"disconnected, visible", ConnectionState{}, true},
        {"connecting, visible", ConnectionState{.status = TunnelStatus::connecting}, true},
        {"connected, visible", connected, true},
        {"connected, hidden", connected, false},
        {"connecting, hidden", ConnectionState{.status = TunnelStatus::connecting}, false},
        {"disconnected, hidden", ConnectionState{}, false},
    };
    std::printf("platform %s, %d s per case\n", qPrintable(QGuiApplication::platformName()), seconds);
    for (const Case& c : cases) {
        services.currentConnectionStateProvider().show(c.state);
        services.transportStateProvider().show(
            c.state.status == TunnelStatus::connected ? std::optional(profiles[0]) : std::nullopt, c.state.availableProfiles);
        services.transportStateProvider().setMonitoring(c.state.status == TunnelStatus::connected);
        window->setVisible(c.visible);
        std::printf("%-24s %6.2f %% of one core\n", c.name, measure(seconds));
        std::fflush(stdout);
    }
    return 0;
}
