// The real tray icon on an X display with a tray host (Xvfb and trayer of the test's own). Skips,
// saying why, where either (or, for the session, dbus-daemon) is missing.
#include "core/di/service_container.h"
#include "core/platform/desktop/dbus_desktop_notifier.h"
#include "core/platform/desktop/desktop_integration.h"
#include "core/platform/desktop/qt_tray_icon.h"
#include "core/platform/desktop/tray_status.h"
#include "core/platform/desktop/xdg_launch_at_login.h"
#include "connection_stores.h"
#include "dev_backend_process.h"
#include "fake_connectivity.h"
#include "fake_desktop_notifier.h"
#include "fake_window_manager.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/presentation/quick_connect.h"
#include "in_memory_secure_storage.h"
#include "notification_service.h"
#include "test_program.h"
#include "tray_desktop.h"
#include "virtual_clock.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QDBusConnection>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;

namespace {
QString skipReason;
} // namespace

class TestQtTrayIcon : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!skipReason.isEmpty())
            LUMORA_SKIP_MISSING(skipReason);
        // The tray host takes a moment to claim the tray selection.
        if (!QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
            LUMORA_SKIP_MISSING("trayer runs but no tray host claimed the display's tray");
    }

    void trayShowsTheIconAndTheEightEntries()
    {
        QTemporaryDir dir;
        auto stores = std::make_shared<KeyValueStore>();
        QVERIFY(stores->init(dir.path()).isSuccess());
        QVERIFY(stores->openStore("settings", KeyValueStore::ValueType::string).isSuccess());
        PlatformServices platform;
        platform.clock = std::make_shared<test::VirtualClock>();
        platform.keyValueStore = stores;
        platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
        platform.connectivity = std::make_shared<test::FakeConnectivity>();
        platform.simulateTunnel = true;
        ServiceContainer services(platform);
        QtTrayIcon tray;
        test::FakeWindowManager window;
        test::FakeDesktopNotifier notifier;
        XdgLaunchAtLogin autostart(dir.path() + "/autostart");
        QuickConnect& quickConnect = services.quickConnectToggleProvider();
        // The program's own directory, where the build puts the icon as an install would.
        DesktopIntegration desktop(services.connectionManagerProvider(), [&] { return quickConnect.toggle(); },
                                   [] { return true; },
                                   {window, tray, notifier, autostart, services.packageInfo()},
                                   QStringLiteral(LUMORA_HOST_BINARY));
        QVERIFY(QFileInfo::exists(desktop.resolveTrayIconPath()));
        const Result<void> started = desktop.init();
        QVERIFY2(started.isSuccess(), started.isSuccess() ? "" : qPrintable(started.error().toString()));
        QVERIFY(desktop.missingFacilities().isEmpty());

        QSystemTrayIcon* icon = tray.systemTrayIcon();
        QVERIFY(icon->isVisible());
        QVERIFY(!icon->icon().isNull());
        QCOMPARE(icon->toolTip(), QString("LumoraVPN — Desconectado"));
        // Embedded by the tray host: the icon has a place on the display.
        QTRY_VERIFY_WITH_TIMEOUT(!icon->geometry().isEmpty(), 10000);

        const QList<QAction*> actions = tray.menu()->actions();
        QCOMPARE(actions.size(), 8);
        QStringList texts;
        for (QAction* action : actions)
            texts << (action->isSeparator() ? QString("-") : action->text());
        QCOMPARE(texts, (QStringList{"Desconectado", "-", "Conectar", "Abrir LumoraVPN", "-", "Iniciar con el sistema",
                                     "-", "Salir"}));
        QVERIFY(!actions[0]->isEnabled());
        QVERIFY(actions[5]->isCheckable());
        QVERIFY(!actions[5]->isChecked());

        // A click on an entry reaches the integration: launch at login switches on.
        actions[5]->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(autostart.entryPath()), 5000);
        QTRY_VERIFY(tray.menu()->actions().value(5) && tray.menu()->actions()[5]->isChecked());

        tray.destroy();
        QVERIFY(!tray.systemTrayIcon());
    }

    void menuShowsLabelsAsGiven()
    {
        QtTrayIcon tray;
        tray.setContextMenu({{.key = "status", .label = "Conectado a R&D 1", .enabled = false},
                             {.kind = TrayMenuItem::Kind::checkbox, .key = "autostart", .label = "A && B"}});
        const QList<QAction*> actions = tray.menu()->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->iconText(), QString("Conectado a R&D 1"));
        QCOMPARE(actions[1]->iconText(), QString("A && B"));
        QCOMPARE(actions[1]->data().toString(), QString("autostart"));
    }

    // The tray ticks a check entry itself when it is clicked; when the autostart entry cannot be
    // written, the tick must go back to what is on disk.
    void autostartTickFollowsTheDiskWhenTheWriteFails()
    {
        QTemporaryDir dir;
        QFile blocker(dir.path() + "/config");
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the entry's folder would go
        blocker.close();
        auto stores = std::make_shared<KeyValueStore>();
        QVERIFY(stores->init(dir.path()).isSuccess());
        QVERIFY(stores->openStore("settings", KeyValueStore::ValueType::string).isSuccess());
        PlatformServices platform;
        platform.clock = std::make_shared<test::VirtualClock>();
        platform.keyValueStore = stores;
        platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
        platform.connectivity = std::make_shared<test::FakeConnectivity>();
        platform.simulateTunnel = true;
        ServiceContainer services(platform);
        QtTrayIcon tray;
        test::FakeWindowManager window;
        test::FakeDesktopNotifier notifier;
        XdgLaunchAtLogin autostart(dir.path() + "/config/autostart");
        QuickConnect& quickConnect = services.quickConnectToggleProvider();
        DesktopIntegration desktop(services.connectionManagerProvider(), [&] { return quickConnect.toggle(); },
                                   [] { return true; }, {window, tray, notifier, autostart, services.packageInfo()},
                                   QStringLiteral(LUMORA_HOST_BINARY));
        QVERIFY(desktop.init().isSuccess());
        const auto tick = [&tray] { return tray.menu()->actions().value(5); };
        QVERIFY(tick() && !tick()->isChecked());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("launch at login:.*AUTOSTART_FAILED"));
        tick()->trigger();
        QTest::qWait(200); // the click reaches the integration on the next turn of the loop
        QVERIFY(!QFileInfo::exists(autostart.entryPath()));
        QVERIFY(!desktop.launchAtLoginEnabled());
        QVERIFY(tick() && tick()->isCheckable());
        QVERIFY(!tick()->isChecked());
        tray.destroy();
    }

    // The registry's integration with the real tray and real notifications over a D-Bus daemon of
    // the test's own, signed in to lumora-devbackend, the window hidden: the tray's entry connects
    // and disconnects, its labels follow, and connecting raises a notification. The simulated
    // WireGuard attempt fails (a fixed draw, not chance): the AmneziaWG attempt that follows must
    // not be preceded by a false "connection lost" notification.
    void trayDrivesTheConnectionWhileHidden()
    {
        const QString daemonPath = QStandardPaths::findExecutable("dbus-daemon");
        if (daemonPath.isEmpty())
            LUMORA_SKIP_MISSING("needs dbus-daemon (Debian package dbus)");
        QProcess daemon;
        daemon.start(daemonPath, {"--session", "--nofork", "--print-address"});
        QVERIFY(daemon.waitForStarted(10000) && daemon.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(daemon.readLine().trimmed());
        QDBusConnection serviceBus = QDBusConnection::connectToBus(address, "service");
        test::NotificationService notifications;
        QVERIFY(serviceBus.registerObject("/org/freedesktop/Notifications", &notifications, QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService("org.freedesktop.Notifications"));

        test::DevBackendProcess backend;
        QVERIFY2(backend.start(), qPrintable(backend.errorText()));
        qputenv("LUMORA_API_BASE", backend.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", backend.caPath().toUtf8());
        QTcpServer healthTarget;
        QVERIFY(healthTarget.listen(QHostAddress::LocalHost));
        QTemporaryDir dir;
        const std::shared_ptr<KeyValueStore> stores = test::connectionStores(dir.path());
        QVERIFY(stores);
        auto window = std::make_shared<test::FakeWindowManager>();
        window->visible = false; // hidden in the tray
        window->focused = false;
        PlatformServices platform;
        platform.keyValueStore = stores;
        platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
        platform.connectivity = std::make_shared<test::FakeConnectivity>();
        platform.windowManager = window;
        platform.desktopNotifier = std::make_shared<DBusDesktopNotifier>(QDBusConnection::connectToBus(address, "client"));
        platform.launchAtLogin = std::make_shared<XdgLaunchAtLogin>(dir.path() + "/autostart");
        platform.simulateTunnel = true;
        // The first draw is the WireGuard attempt's, below the simulated failure rate; every
        // later one lets the attempt succeed.
        int draws = 0;
        platform.tunnel.simulationDraw = [&draws] { return draws++ == 0 ? 0.0 : 0.5; };
        platform.healthProbePort = healthTarget.serverPort();
        {
            ServiceContainer services(platform);
            QuickConnect& quickConnect = services.quickConnectToggleProvider();
            AuthNotifier& auth = services.authNotifierProvider();
            // As the registry builds it, from the program's directory (where the icon is).
            DesktopIntegration desktop(
                services.connectionManagerProvider(), [&] { return quickConnect.toggle(); },
                [&] { return auth.currentState().status == AuthStatus::authenticated; },
                {services.windowManager(), services.trayIcon(), services.desktopNotifier(), services.launchAtLogin(),
                 services.packageInfo()},
                QStringLiteral(LUMORA_HOST_BINARY));
            const Result<void> started = desktop.init();
            QVERIFY2(started.isSuccess(), started.isSuccess() ? "" : qPrintable(started.error().toString()));
            QVERIFY2(desktop.missingFacilities().isEmpty(), qPrintable(desktop.missingFacilities().join(", ")));
            QTRY_VERIFY_WITH_TIMEOUT(auth.currentState().status == AuthStatus::unauthenticated, 15000);
            QCoro::waitFor(auth.login("demo@lumoravpn.com", "demo1234", true));
            QCOMPARE(auth.currentState().status, AuthStatus::authenticated);

            auto* tray = dynamic_cast<QtTrayIcon*>(&services.trayIcon());
            QVERIFY(tray);
            const auto entry = [tray](int index) { return tray->menu()->actions().value(index); };
            QCOMPARE(entry(2)->text(), QString("Conectar"));
            entry(2)->trigger();
            ConnectionManager& manager = services.connectionManagerProvider();
            QTRY_COMPARE_WITH_TIMEOUT(manager.currentState().status, TunnelStatus::connected, 30000);
            const QString server = TrayStatus::serverOf(manager.currentState());
            QTRY_COMPARE(tray->systemTrayIcon()->toolTip(), "LumoraVPN — Conectado — " + server);
            QCOMPARE(entry(0)->text(), "Conectado — " + server);
            QCOMPARE(entry(2)->text(), QString("Desconectar"));
            QCOMPARE(manager.currentState().protocol, std::optional(VpnProtocol::amneziaWg));
            QTRY_VERIFY_WITH_TIMEOUT(!notifications.received.isEmpty(), 5000);
            QCOMPARE(notifications.received.size(), 1);
            QCOMPARE(notifications.received.last()[4].toString(),
                     "Conectado a " + server + ". Tu tráfico está protegido.");

            const qsizetype shown = notifications.received.size();
            entry(2)->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(manager.currentState().status, TunnelStatus::disconnected, 15000);
            QTRY_COMPARE(tray->systemTrayIcon()->toolTip(), QString("LumoraVPN — Desconectado"));
            // The user's own disconnect passes through "disconnecting": no warning that the tunnel
            // dropped (that one is for a drop straight from connected or reconnecting).
            QTest::qWait(300);
            QCOMPARE(notifications.received.size(), shown);
        }
        QDBusConnection::disconnectFromBus("client");
        QDBusConnection::disconnectFromBus("service");
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};

static int runQtTrayIconTests(int argc, char** argv)
{
    test::TrayDesktop desktop;
    if (!desktop.start()) {
        skipReason = desktop.skipReason();
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TestQtTrayIcon test;
    return QTest::qExec(&test, argc, argv);
}
LUMORA_TEST_ENTRY(runQtTrayIconTests)

#include "tst_qt_tray_icon.moc"
