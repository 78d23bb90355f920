// The settings' VPN preferences through the service container over a real store file, and the
// settings screen's switches.
#include "core/di/bool_state.h"
#include "core/di/service_container.h"
#include "core/di/string_list_state.h"
#include "core/platform/key_value_store.h"
#include "core/platform/kill_switch.h"
#include "features/connection/domain/connection_manager.h"
#include "features/settings/presentation/settings_controller.h"
#include "in_memory_secure_storage.h"
#include "test_program.h"
#include "virtual_clock.h"
#include "fake_connectivity.h"
#include "fake_wireguard_tunnel_plugin.h"

#include <QTemporaryDir>
#include "recording_kill_switch.h"

#include <QtTest>

using namespace lumora;

namespace {
// Runs the settings code over a key-value store in a temporary directory, through a service
// container built the way a program start builds one. The directory and the kill switch recorder
// belong to the fixture, so they outlive each container; the clock, secure storage and
// connectivity are new at every start. Calling `start()` again therefore shows what was really
// written to the store and what lived only in the previous container. Tests change values through
// the controller, a provider or the store itself, then read them back through another of these.
struct Settings {
    QTemporaryDir dir;
    std::shared_ptr<test::RecordingKillSwitch> killSwitch = std::make_shared<test::RecordingKillSwitch>();

    std::shared_ptr<KeyValueStore> openStores() const
    {
        auto stores = std::make_shared<KeyValueStore>();
        stores->init(dir.path());
        stores->openStore("settings", KeyValueStore::ValueType::string);
        stores->openStore("settings_flags", KeyValueStore::ValueType::boolean);
        stores->openStore("config_cache", KeyValueStore::ValueType::string);
        return stores;
    }

    // A fresh container over the same store file: what the next start of the program sees.
    std::unique_ptr<ServiceContainer> start(std::shared_ptr<KeyValueStore> stores = {},
                                            std::shared_ptr<WireGuardTunnelPlugin> wireGuard = {}) const
    {
        PlatformServices platform;
        platform.clock = std::make_shared<test::VirtualClock>();
        // A test that has already written values passes its own store object, so the container
        // reads through that one; otherwise a new object is opened over the same directory.
        platform.keyValueStore = stores ? stores : openStores();
        platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
        platform.connectivity = std::make_shared<test::FakeConnectivity>();
        platform.killSwitch = killSwitch;
        platform.simulateTunnel = true;
        platform.tunnel.wireGuardPlugin = std::move(wireGuard);
        return std::make_unique<ServiceContainer>(platform);
    }
};
} // namespace

class TestSettingsController : public QObject {
    Q_OBJECT
private slots:
    // The directory is empty here, so these are the defaults. Both transport switches start on,
    // which is what gives their check after a restart its meaning.
    void freshInstall()
    {
        // Declaration order matters: the controller gets a raw pointer to the container, and
        // locals are destroyed in reverse, so the controller goes first, then the container, then
        // the directory.
        Settings s;
        auto services = s.start();
        SettingsController controller;
        controller.setServices(services.get());
        QVERIFY(!controller.killSwitch());
        QVERIFY(!controller.autoConnect());
        QCOMPARE(controller.splitTunnelCount(), 0);
        QVERIFY(controller.autoUpgradeTransport());
        QVERIFY(controller.showTransportDetails());
    }

    void storedValues_data()
    {
        QTest::addColumn<QString>("killSwitch");
        QTest::addColumn<QString>("apps");
        QTest::addColumn<bool>("killSwitchOn");
        QTest::addColumn<QStringList>("appList");
        QTest::newRow("true, two apps") << "true" << "com.bank,org.tv" << true << QStringList{"com.bank", "org.tv"};
        // Only lower-case "true" counts as on, so "TRUE" reads as off. An empty string must give
        // no apps at all, where a plain split at commas would give one empty name and a count of
        // 1.
        QTest::newRow("capitals, empty list") << "TRUE" << "" << false << QStringList{};
        QTest::newRow("false, one app") << "false" << "com.bank" << false << QStringList{"com.bank"};
    }
    void storedValues()
    {
        QFETCH(QString, killSwitch);
        QFETCH(QString, apps);
        QFETCH(bool, killSwitchOn);
        QFETCH(QStringList, appList);
        Settings s;
        // The values are written before the container exists, so its providers find them when
        // first read.
        auto stores = s.openStores();
        stores->writeString("settings", "killSwitch", killSwitch);
        stores->writeString("settings", "splitTunnelApps", apps);
        auto services = s.start(stores);
        QCOMPARE(services->killSwitchProvider().value(), killSwitchOn);
        QCOMPARE(services->splitTunnelAppsProvider().value(), appList);
        SettingsController controller;
        controller.setServices(services.get());
        QCOMPARE(controller.splitTunnelCount(), int(appList.size()));
    }

    // Turning the kill switch on stores it and hands it to the manager; with no connection
    // wanted nothing is blocked yet. The values survive a restart; the transport switches do not.
    void changesPersistAndReachTheManager()
    {
        Settings s;
        {
            // The inner scope destroys this container and its store before the next start, so the
            // later checks cannot be answered from its memory.
            auto services = s.start();
            SettingsController controller;
            controller.setServices(services.get());
            controller.setKillSwitch(true);
            QVERIFY(services->connectionManagerProvider().killSwitchEnabled());
            controller.setKillSwitch(false);
            QVERIFY(!services->connectionManagerProvider().killSwitchEnabled());
            controller.setKillSwitch(true);
            QVERIFY(!controller.allowLocalNetwork());
            controller.setAllowLocalNetwork(true);
            // By now the switch has gone on, off and on again and the local network option has
            // changed, yet the recorder holds no call.
            QVERIFY(s.killSwitch->calls.isEmpty());
            controller.setAutoConnect(true);
            services->splitTunnelAppsProvider().set({"com.bank", "org.tv"});
            controller.setAutoUpgradeTransport(false);
            controller.setShowTransportDetails(false);
            QVERIFY(!services->showTransportDetailsProvider().value());
            // The flag is kept as text in the string store, in the same lower-case form that
            // `storedValues` reads as on.
            QCOMPARE(services->keyValueStore().readString("settings", "killSwitch").data(), std::optional<QString>("true"));
        }
        auto again = s.start();
        SettingsController controller;
        controller.setServices(again.get());
        QVERIFY(controller.killSwitch());
        QVERIFY(controller.allowLocalNetwork());
        QVERIFY(controller.autoConnect());
        QCOMPARE(controller.splitTunnelCount(), 2);
        // Both were set to false before the restart, so true here is the default coming back.
        QVERIFY(controller.autoUpgradeTransport());
        QVERIFY(controller.showTransportDetails());
    }

    // "Permitir red local" also shapes the tunnel's routing: the stored value reaches the
    // WireGuard plugin when the engine is built, and every change after.
    void localNetworkReachesTheTunnel()
    {
        Settings s;
        {
            auto services = s.start();
            services->allowLocalNetworkProvider().set(true);
        }
        // The test keeps its own reference to the plugin to read what it was given. The optional
        // tells "never told" apart from "told false".
        auto plugin = std::make_shared<test::FakeWireGuardTunnelPlugin>();
        auto services = s.start({}, plugin);
        // Called for its effect: asking for the engine builds it, and that hands the stored value
        // to the plugin.
        services->tunnelEngineProvider();
        QCOMPARE(plugin->allowLocalNetwork, std::optional<bool>(true));
        SettingsController controller;
        controller.setServices(services.get());
        // The engine is not requested again, so the change itself has to reach the plugin already
        // in use.
        controller.setAllowLocalNetwork(false);
        QCOMPARE(plugin->allowLocalNetwork, std::optional<bool>(false));
    }

    void languageLabels_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("en") << "en" << "English";
        QTest::newRow("es") << "es" << "Español";
        // A code with no label of its own falls back to the Spanish one.
        QTest::newRow("fr") << "fr" << "Español";
    }
    void languageLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(SettingsController::languageLabel(code), label);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestSettingsController)
#include "tst_settings_controller.moc"
