// DesktopIntegration from the service container, with the real connection manager, sign-in state
// and autostart entry (in a temporary directory), and a tray, window and notifier that keep what
// they are told. The connect and quit cases run against lumora-devbackend with the simulated tunnel.
#include "core/di/service_container.h"
#include "core/platform/desktop/desktop_integration.h"
#include "core/platform/desktop/tray_status.h"
#include "core/platform/desktop/xdg_launch_at_login.h"
#include "connection_stores.h"
#include "dev_backend_process.h"
#include "fake_connectivity.h"
#include "fake_desktop_notifier.h"
#include "fake_tray_icon.h"
#include "fake_window_manager.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/connection/domain/connection_manager.h"
#include "in_memory_secure_storage.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;

namespace {
// Expected notification bodies, compared in full. %1 takes the server name, or "VPN" when the
// state has none.
const QString connectedBody = QStringLiteral("Conectado a %1. Tu tráfico está protegido.");
const QString droppedBody = QStringLiteral("VPN desconectada. Tu tráfico ya no está protegido.");
const QString failedBody = QStringLiteral("Se perdió la conexión con el servidor VPN.");
const QString protectedBody =
    QStringLiteral("Conexión protegida: reconectando. El kill switch bloquea internet hasta que la VPN vuelva.");

// An empty name or country leaves the field at its default instead of assigning an empty string,
// so the rows without a server test a state that never had one.
ConnectionState stateOf(TunnelStatus status, const QString& name = {}, const QString& country = {})
{
    ConnectionState state;
    state.status = status;
    if (!name.isEmpty())
        state.serverName = name;
    if (!country.isEmpty())
        state.serverCountry = country;
    return state;
}

// One running program for a test: a service container built on fakes that the test also holds, so
// it can drive them and read back what they were told. Members are destroyed in reverse order, so
// the container goes before the temporary directory with its stores and before the health target's
// socket.
struct Desktop {
    QTemporaryDir dir;
    // Starts at the present time, then moves only when a test advances it, as driveUntil() does.
    std::shared_ptr<test::VirtualClock> clock = std::make_shared<test::VirtualClock>(QDateTime::currentDateTime());
    std::shared_ptr<test::FakeWindowManager> window = std::make_shared<test::FakeWindowManager>();
    std::shared_ptr<test::FakeTrayIcon> tray = std::make_shared<test::FakeTrayIcon>();
    std::shared_ptr<test::FakeDesktopNotifier> notifier = std::make_shared<test::FakeDesktopNotifier>();
    std::shared_ptr<XdgLaunchAtLogin> autostart;
    QTcpServer healthTarget;
    std::unique_ptr<ServiceContainer> services;
    // Window and tray calls that end the program, with the connection status at that moment.
    QStringList endings;

    // With no argument the autostart entry lives in this instance's own temporary directory.
    // Passing a directory lets a second instance find the entry left by a first one.
    explicit Desktop(const QString& autostartDir = {})
    {
        autostart = std::make_shared<XdgLaunchAtLogin>(autostartDir.isEmpty() ? dir.path() + "/autostart" : autostartDir);
        // Must come before serverPort() is read below, which is 0 while the server is not
        // listening. The system picks a free port, so parallel runs do not collide.
        healthTarget.listen(QHostAddress::LocalHost);
        const std::shared_ptr<KeyValueStore> stores = test::connectionStores(dir.path());
        PlatformServices platform;
        platform.clock = clock;
        platform.keyValueStore = stores;
        platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
        platform.connectivity = std::make_shared<test::FakeConnectivity>();
        platform.windowManager = window;
        platform.trayIcon = tray;
        platform.desktopNotifier = notifier;
        platform.launchAtLogin = autostart;
        platform.simulateTunnel = true;
        platform.healthProbePort = healthTarget.serverPort();
        services = std::make_unique<ServiceContainer>(platform);
        // The hooks note the connection status at the moment of destruction, so an entry such as
        // "tray disconnected" shows both the order of the shutdown and that the VPN was already
        // down. They read the container, which exists from the line above.
        tray->onDestroy = [this] { endings << "tray " + statusText(); };
        window->onDestroy = [this] { endings << "window " + statusText(); };
    }

    QString statusText() const
    {
        // Every other status, failed included, counts as not disconnected.
        return services->connectionManagerProvider().currentState().status == TunnelStatus::disconnected
            ? "disconnected" : "not disconnected";
    }

    DesktopIntegration& integration() { return services->desktopIntegrationProvider(); }
    ConnectionManager& manager() { return services->connectionManagerProvider(); }

    bool start()
    {
        const Result<void> started = integration().init();
        // QVERIFY(start()) would only report a false value, so the error text is logged here.
        if (started.isFailure())
            qWarning() << started.error().toString();
        return started.isSuccess();
    }

    // Waits (bounded) for the stored-session check, then signs the demo user in if asked.
    bool settleSignIn(bool signIn)
    {
        AuthNotifier& auth = services->authNotifierProvider();
        // Until the stored session is checked the status is initial or loading, and a login or a
        // comparison made then would race with that check. The limit is 15 seconds of real time.
        if (!QTest::qWaitFor([&] { return auth.currentState().status != AuthStatus::initial
                                          && auth.currentState().status != AuthStatus::loading; }, 15000))
            return false;
        // Runs an event loop until the login coroutine ends. Its outcome is judged by the auth
        // state below, which has to match what was asked for.
        if (signIn)
            QCoro::waitFor(auth.login("demo@lumoravpn.com", "demo1234", true));
        return auth.currentState().status == (signIn ? AuthStatus::authenticated : AuthStatus::unauthenticated);
    }

    // Lets HTTP run while the virtual clock moves in 100 ms steps (at most five virtual minutes).
    bool driveUntil(const std::function<bool()>& condition)
    {
        // The condition is tested before each step, so one that already holds costs no time. Each
        // step first waits 10 ms of real time for sockets and then moves the clock, so 3000 steps
        // take at least 30 real seconds.
        for (int step = 0; step < 3000 && !condition(); ++step) {
            QTest::qWait(10);
            clock->advance(milliseconds(100));
        }
        // Tested once more, because the last step may be the one that fulfils it.
        return condition();
    }
};
} // namespace

// The backend process is shared by all cases, while each case builds its own Desktop, so windows,
// trays and stores start fresh. Most cases hand states straight to onState(), which needs no
// tunnel. Only the cases that sign in, connect or quit need event loop time and a moving virtual
// clock.
class TestDesktopIntegration : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(_backend.start(), qPrintable(_backend.errorText()));
        // Set before the first Desktop is built, so each container finds the address and CA of
        // this backend.
        qputenv("LUMORA_API_BASE", _backend.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", _backend.caPath().toUtf8());
    }

    void initSetsUpTheDesktop()
    {
        Desktop desktop;
        QVERIFY(desktop.autostart->enable().isFailure()); // not set up yet: no program to start
        QVERIFY(desktop.start());
        // Without it the window system would close the window itself, and the choice between
        // hiding and quitting tested in closeAndMinimise() would not be made.
        QVERIFY(desktop.window->preventClose);
        QCOMPARE(desktop.notifier->appName, QString("LumoraVPN"));
        QCOMPARE(desktop.tray->iconPath,
                 QCoreApplication::applicationDirPath() + "/data/lumora/assets/images/tray_icon.png");
        QCOMPARE(desktop.tray->toolTip, QString("LumoraVPN — Desconectado"));
        // Flattens the menu to its keys, with "-" for a separator, so one comparison pins the
        // entries, their order and their grouping.
        QStringList keys;
        for (const TrayMenuItem& item : desktop.tray->menu)
            keys << (item.kind == TrayMenuItem::Kind::separator ? QString("-") : item.key);
        QCOMPARE(keys, (QStringList{"status", "-", "toggle", "show", "-", "autostart", "-", "quit"}));
        QCOMPARE(desktop.tray->item("show")->label, QString("Abrir LumoraVPN"));
        QCOMPARE(desktop.tray->item("autostart")->label, QString("Iniciar con el sistema"));
        QCOMPARE(desktop.tray->item("autostart")->kind, TrayMenuItem::Kind::checkbox);
        QCOMPARE(desktop.tray->item("quit")->label, QString("Salir"));
        // The first entry only displays the status, so it cannot be clicked.
        QVERIFY(!desktop.tray->item("status")->enabled);
        QVERIFY(desktop.integration().missingFacilities().isEmpty());
    }

    void missingFacilitiesAreNamed()
    {
        Desktop desktop;
        desktop.tray->available = false;
        desktop.notifier->available = false;
        // Neither facility is required: init() succeeds without them, and the tray's tooltip is
        // still kept up to date.
        QVERIFY(desktop.start());
        QCOMPARE(desktop.integration().missingFacilities(), (QStringList{"notification service", "tray host"}));
        QCOMPARE(desktop.tray->toolTip, QString("LumoraVPN — Desconectado"));
    }

    void trayFollowsTheStatus_data()
    {
        // Statuses travel as int, so the enum needs no metatype declaration to be a data column.
        // The test casts them back.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<QString>("serverCountry");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("toggleLabel");
        QTest::addColumn<bool>("toggleEnabled");
        using S = TunnelStatus;
        // The label takes the name first, then the country, then the word "VPN". The named row has
        // both "Madrid 1" and "ES" and must show "Madrid 1".
        QTest::newRow("connected, named") << int(S::connected) << "Madrid 1" << "ES" << "Conectado — Madrid 1" << "Desconectar" << true;
        QTest::newRow("connected, country only") << int(S::connected) << "" << "ES" << "Conectado — ES" << "Desconectar" << true;
        QTest::newRow("connected, no server") << int(S::connected) << "" << "" << "Conectado — VPN" << "Desconectar" << true;
        // While a change is under way the toggle is disabled and reads "Conectar", even when
        // disconnecting.
        QTest::newRow("connecting") << int(S::connecting) << "" << "" << "Conectando…" << "Conectar" << false;
        QTest::newRow("negotiating") << int(S::negotiating) << "Madrid 1" << "" << "Conectando…" << "Conectar" << false;
        QTest::newRow("reconnecting") << int(S::reconnecting) << "Madrid 1" << "" << "Reconectando…" << "Conectar" << false;
        QTest::newRow("disconnecting") << int(S::disconnecting) << "" << "" << "Desconectando…" << "Conectar" << false;
        // Degraded still has a tunnel to take down, so the toggle offers to disconnect, whereas
        // failed below offers to connect.
        QTest::newRow("degraded") << int(S::degraded) << "Madrid 1" << "" << "Sin señal — reintentando…" << "Desconectar" << true;
        QTest::newRow("failed") << int(S::failed) << "" << "" << "Error de conexión" << "Conectar" << true;
        QTest::newRow("disconnected") << int(S::disconnected) << "Madrid 1" << "" << "Desconectado" << "Conectar" << true;
    }

    void trayFollowsTheStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, serverName);
        QFETCH(QString, serverCountry);
        QFETCH(QString, label);
        QFETCH(QString, toggleLabel);
        QFETCH(bool, toggleEnabled);
        Desktop desktop;
        QVERIFY(desktop.start());
        desktop.integration().onState(stateOf(TunnelStatus(status), serverName, serverCountry));
        QCOMPARE(desktop.tray->toolTip, "LumoraVPN — " + label);
        QCOMPARE(desktop.tray->item("status")->label, label);
        QCOMPARE(desktop.tray->item("toggle")->label, toggleLabel);
        QCOMPARE(desktop.tray->item("toggle")->enabled, toggleEnabled);
        // Opening the window and quitting stay possible in each of these states, also while the
        // toggle is disabled.
        QVERIFY(desktop.tray->item("show")->enabled);
        QVERIFY(desktop.tray->item("quit")->enabled);
    }

    // Traffic samples arrive every second; rebuilding the menu for them would close or reshuffle
    // a menu the user has open.
    void trafficSamplesLeaveTheMenuAlone()
    {
        Desktop desktop;
        QVERIFY(desktop.start());
        ConnectionState state = stateOf(TunnelStatus::connected, "Madrid 1");
        desktop.integration().onState(state);
        // Counted after the connected state has built its menu, so that only the samples below can
        // add to it.
        const int builds = desktop.tray->menuBuilds;
        for (int second = 1; second <= 3; ++second) {
            // Only the statistics differ between these states, from 1000 bytes after one second to
            // 3000 after three. Status and server stay the same.
            state.stats = ByteStats{.bytesIn = second * 1000, .duration = std::chrono::seconds(second)};
            desktop.integration().onState(state);
        }
        QCOMPARE(desktop.tray->menuBuilds, builds);
        desktop.integration().onState(stateOf(TunnelStatus::disconnected));
        // Shows that the counter does move, and by a single rebuild for one change of status.
        QCOMPARE(desktop.tray->menuBuilds, builds + 1);
        QCOMPARE(desktop.tray->item("toggle")->label, QString("Conectar"));
    }

    void notificationDecision_data()
    {
        // The earlier statuses, oldest first, that the integration sees before the event under
        // test. An empty list makes that event the first one.
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<QString>("body");
        using S = TunnelStatus;
        // An empty body means that no notification may appear.
        const QString none;
        // With no earlier status, connected counts as news but disconnected does not, as no
        // protection was lost.
        QTest::newRow("first event connected") << QList<int>{} << false << false << int(S::connected) << "Madrid 1"
                                               << connectedBody.arg("Madrid 1");
        QTest::newRow("first event disconnected") << QList<int>{} << false << false << int(S::disconnected) << "" << none;
        QTest::newRow("same status twice") << QList<int>{int(S::connected)} << false << false << int(S::connected)
                                           << "Madrid 1" << none;
        QTest::newRow("connected, no server name") << QList<int>{int(S::negotiating)} << false << false << int(S::connected)
                                                   << "" << connectedBody.arg("VPN");
        QTest::newRow("visible and focused") << QList<int>{int(S::negotiating)} << true << true << int(S::connected)
                                             << "Madrid 1" << none;
        // Only a window both visible and focused silences a notification. This row and the next
        // each take away one of the two.
        QTest::newRow("visible, not focused") << QList<int>{int(S::negotiating)} << true << false << int(S::connected)
                                              << "Madrid 1" << connectedBody.arg("Madrid 1");
        QTest::newRow("focused but hidden") << QList<int>{int(S::connected)} << false << true << int(S::failed) << ""
                                            << failedBody;
        QTest::newRow("failed after connecting") << QList<int>{int(S::connecting)} << false << false << int(S::failed)
                                                 << "" << failedBody;
        QTest::newRow("disconnected after connected") << QList<int>{int(S::connected)} << false << false
                                                      << int(S::disconnected) << "" << droppedBody;
        // Reconnecting counts as a connection that was up, so its end is announced. Failed and
        // connecting, in the two rows below, do not count, and the disconnect after them stays
        // silent.
        QTest::newRow("disconnected after reconnecting") << QList<int>{int(S::connected), int(S::reconnecting)} << false
                                                         << false << int(S::disconnected) << "" << droppedBody;
        QTest::newRow("disconnected after failed") << QList<int>{int(S::failed)} << false << false << int(S::disconnected)
                                                   << "" << none;
        QTest::newRow("disconnected after connecting") << QList<int>{int(S::connecting)} << false << false
                                                       << int(S::disconnected) << "" << none;
        QTest::newRow("reconnecting after connected") << QList<int>{int(S::connected)} << false << false
                                                      << int(S::reconnecting) << "" << none;
    }

    void notificationDecision()
    {
        QFETCH(QList<int>, before);
        QFETCH(bool, visible);
        QFETCH(bool, focused);
        QFETCH(int, status);
        QFETCH(QString, serverName);
        QFETCH(QString, body);
        Desktop desktop;
        QVERIFY(desktop.start());
        // The window is hidden while the earlier statuses are played, so these may notify too. The
        // list is cleared after them, leaving only what the last event causes.
        desktop.window->visible = false;
        for (int earlier : before)
            desktop.integration().onState(stateOf(TunnelStatus(earlier), "Madrid 1"));
        desktop.notifier->shown.clear();
        desktop.window->visible = visible;
        desktop.window->focused = focused;
        desktop.integration().onState(stateOf(TunnelStatus(status), serverName));
        if (body.isEmpty()) {
            // value(0) gives an empty pair on an empty list, so building the failure message never
            // reads out of range.
            QVERIFY2(desktop.notifier->shown.isEmpty(), qPrintable(desktop.notifier->shown.value(0).second));
        } else {
            QCOMPARE(desktop.notifier->shown.size(), 1);
            // Each entry is a pair of title and body.
            QCOMPARE(desktop.notifier->shown[0].first, QString("LumoraVPN"));
            QCOMPARE(desktop.notifier->shown[0].second, body);
        }
        // Whatever the notification, the tray shows the new state.
        QCOMPARE(desktop.tray->toolTip, "LumoraVPN — " + desktop.tray->item("status")->label);
        // The expected label comes from TrayStatus, whose texts trayFollowsTheStatus() pins
        // literally, so this table needs no label column.
        QCOMPARE(desktop.tray->item("status")->label, TrayStatus::of(stateOf(TunnelStatus(status), serverName)).label);
    }

    void protectedDropNotification_data()
    {
        QTest::addColumn<bool>("killSwitch");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("body");
        // The notice belongs to the moment the drop begins: only the change from connected to
        // reconnecting with the kill switch on gives it. From failed the block is already in
        // force, and a retry must not repeat the message.
        QTest::newRow("kill switch on, drop while connected") << true << int(TunnelStatus::connected) << protectedBody;
        QTest::newRow("kill switch off: a lost network, no hold") << false << int(TunnelStatus::connected) << QString();
        QTest::newRow("kill switch on, a hold that goes on") << true << int(TunnelStatus::failed) << QString();
    }

    // A hidden window learns why internet stopped when the kill switch holds through a drop.
    void protectedDropNotification()
    {
        QFETCH(bool, killSwitch);
        QFETCH(int, before);
        QFETCH(QString, body);
        Desktop desktop;
        QVERIFY(desktop.start());
        desktop.window->visible = false;
        // The switch is set on the real manager while the statuses are handed in, so the
        // integration has to take the setting from there and not from the state.
        desktop.services->connectionManagerProvider().setKillSwitchEnabled(killSwitch);
        desktop.integration().onState(stateOf(TunnelStatus(before), "Madrid 1"));
        desktop.notifier->shown.clear();
        desktop.integration().onState(stateOf(TunnelStatus::reconnecting, "Madrid 1"));
        // With nothing shown, value(0).second is an empty string, which equals the empty body of
        // the silent rows. One comparison serves both outcomes.
        QCOMPARE(desktop.notifier->shown.value(0).second, body);
    }

    // The previous status must be recorded even when the window made a notification needless.
    // Otherwise the second connected event, now with the window hidden, would pass for a first one
    // and be announced, as in the "first event connected" row.
    void unseenTransitionStillAdvances()
    {
        Desktop desktop;
        QVERIFY(desktop.start());
        desktop.integration().onState(stateOf(TunnelStatus::connected, "Madrid 1")); // seen by the user
        desktop.window->hide();
        desktop.integration().onState(stateOf(TunnelStatus::connected, "Madrid 1"));
        QVERIFY(desktop.notifier->shown.isEmpty());
    }

    void trayClicksShowTheWindow()
    {
        Desktop desktop;
        QVERIFY(desktop.start());
        desktop.window->hide();
        // Drops what start-up and hide() recorded, so the comparison sees only the click's own
        // calls.
        desktop.window->calls.clear();
        desktop.tray->listener->onTrayIconMouseDown();
        QCOMPARE(desktop.window->calls, (QStringList{"show", "restore", "focus"}));
        desktop.window->calls.clear();
        desktop.tray->click("show");
        // Polled, unlike the direct icon click above, so the menu entry may do its work on a later
        // turn of the event loop.
        QTRY_COMPARE(desktop.window->calls, (QStringList{"show", "restore", "focus"}));
        desktop.tray->listener->onTrayIconRightMouseDown();
        QCOMPARE(desktop.tray->menuPopUps, 1);
        desktop.tray->click("unknown");
        // Still the three calls of the "show" entry: an unknown key is ignored.
        QCOMPARE(desktop.window->calls.size(), 3);
    }

    void autostartEntrySwitchesLaunchAtLogin()
    {
        Desktop desktop;
        QVERIFY(desktop.start());
        QVERIFY(!desktop.tray->item("autostart")->checked);
        desktop.tray->click("autostart");
        // The check mark and the file on disk have to agree after each click: the first click
        // creates the entry, the second removes it.
        QVERIFY(desktop.tray->item("autostart")->checked);
        QVERIFY(QFile::exists(desktop.autostart->entryPath()));
        desktop.tray->click("autostart");
        QVERIFY(!desktop.tray->item("autostart")->checked);
        QVERIFY(!QFile::exists(desktop.autostart->entryPath()));

        // A later start reads what the desktop will do.
        QVERIFY(desktop.autostart->enable().isSuccess());
        // A second program on the same directory, with its own tray and stores. Its check mark can
        // only come from the entry file.
        Desktop next(desktop.dir.path() + "/autostart");
        QVERIFY(next.start());
        QVERIFY(next.integration().launchAtLoginEnabled());
        QVERIFY(next.tray->item("autostart")->checked);
    }

    void closeAndMinimise_data()
    {
        // Hiding needs both a signed-in user and a tray host. In the other three combinations a
        // close request ends the program.
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("trayHost");
        QTest::newRow("signed in") << true << true;
        QTest::newRow("signed out") << false << true;
        // Nothing to bring a hidden window back: it is never hidden.
        QTest::newRow("signed in, no tray host") << true << false;
        QTest::newRow("signed out, no tray host") << false << false;
    }

    void closeAndMinimise()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, trayHost);
        Desktop desktop;
        desktop.tray->available = trayHost;
        // Settled before start(), so the close request below meets a known sign-in state and not
        // one still loading.
        QVERIFY(desktop.settleSignIn(signedIn));
        QVERIFY(desktop.start());
        if (!trayHost) {
            // Minimised it stays, where the desktop's task list shows it.
            desktop.window->minimize();
            QCOMPARE(desktop.window->calls, QStringList{});
            QVERIFY(desktop.window->visible);
        }
        desktop.window->requestClose();
        if (signedIn && trayHost) {
            // Hidden in the tray: the program and the tray go on.
            QCOMPARE(desktop.window->calls, QStringList{"hide"});
            QVERIFY(!desktop.window->destroyed);
            QVERIFY(!desktop.tray->destroyed);
            QVERIFY(!desktop.integration().quitting());
            // Minimising takes the same way as closing here: the window goes to the tray. It is
            // shown again and the calls are cleared, so that this "hide" is a new one.
            desktop.window->show();
            desktop.window->calls.clear();
            desktop.window->minimize();
            QCOMPARE(desktop.window->calls, QStringList{"hide"});
        } else {
            // The program ends, the connection down first: the tray goes, then the window.
            QVERIFY(desktop.integration().quitting());
            QVERIFY(desktop.driveUntil([&] { return desktop.window->destroyed; }));
            QCOMPARE(desktop.endings, (QStringList{"tray disconnected", "window disconnected"}));
            // A quitting window is destroyed directly, without being hidden in the tray on the
            // way.
            QVERIFY(!desktop.window->calls.contains("hide"));
            desktop.window->calls.clear();
            desktop.window->requestClose(); // a late close does nothing
            QVERIFY(desktop.window->calls.isEmpty());
        }
    }

    void trayConnectsAndQuitDisconnectsFirst()
    {
        Desktop desktop;
        QVERIFY(desktop.settleSignIn(true));
        QVERIFY(desktop.start());
        // Hidden, so that the connected notification checked below is not silenced by a focused
        // window.
        desktop.window->hide();

        // Here the status comes from the real manager, through sign-in, backend and simulated
        // tunnel, and reaches the tray without any call to onState() by the test.
        desktop.tray->click("toggle");
        QVERIFY(desktop.driveUntil([&] { return desktop.manager().currentState().status == TunnelStatus::connected; }));
        QCOMPARE(desktop.tray->toolTip, QString("LumoraVPN — Conectado — Madrid 1"));
        QCOMPARE(desktop.tray->item("toggle")->label, QString("Desconectar"));
        QVERIFY(!desktop.notifier->shown.isEmpty());
        // The last entry is compared, as the way to connected may have produced others before it.
        QCOMPARE(desktop.notifier->shown.last().second, connectedBody.arg("Madrid 1"));

        // A second "Salir" while the first still disconnects starts nothing new.
        int disconnecting = 0;
        // The comparison adds 1 for each change to disconnecting and 0 for any other. Attached
        // after the connect, so it counts the shutdown alone.
        QObject::connect(&desktop.manager(), &ConnectionManager::stateChanged, [&](const ConnectionState& s) {
            disconnecting += s.status == TunnelStatus::disconnecting;
        });
        desktop.tray->click("quit");
        desktop.tray->click("quit");
        QVERIFY(desktop.driveUntil([&] { return desktop.window->destroyed; }));
        QCOMPARE(desktop.endings, (QStringList{"tray disconnected", "window disconnected"}));
        // Two clicks but one disconnect: the second request found the program already quitting.
        QCOMPARE(disconnecting, 1);
    }

private:
    test::DevBackendProcess _backend;
};

LUMORA_TEST_GUILESS_MAIN(TestDesktopIntegration)
#include "tst_desktop_integration.moc"
