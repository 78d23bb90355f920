// DefaultTunnelEngineResolver and TunnelEngineFactory: sharing, merged streams, teardown, and
// the factory's refusal to simulate unless asked.
#include "core/tunnel/default_tunnel_engine_resolver.h"
#include "core/tunnel/engines/mock_tunnel_engine.h"
#include "core/tunnel/engines/wireguard_engine.h"
#include "core/tunnel/engines/xray_desktop_engine.h"
#include "core/tunnel/engines/xray_tunnel_engine.h"
#include "core/tunnel/tunnel_engine_factory.h"
#include "fake_wireguard_tunnel_plugin.h"
#include "scripted_tunnel_engine.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QSignalSpy>
#include "test_compare.h"

#include <QtTest>

using namespace lumora;
using test::ScriptedTunnelEngine;

namespace {
// DNS, allowed addresses and keepalive are left at the defaults of TunnelConfig.
TunnelConfig wireGuardConfig()
{
    TunnelConfig c;
    c.serverAddress = "198.51.100.4";
    c.serverPort = 51820;
    c.serverPublicKey = "SAziKncw02+4Jyx5pkWjIzkUFyGaY1zpmZhhymrVHUs=";
    c.privateKey = "WKz9qcGw4TW5uCE6jzpScPeUi7S0BLVX9AkerGIO973=";
    c.tunnelIp = "10.8.0.2/32";
    return c;
}

// Holds a resolver together with the engines its factory hands out. The factory lambda captures
// this, so an instance must stay where it was built and not be copied or moved.
struct Engines {
    // The engines are declared before the resolver because members are destroyed in reverse order:
    // the resolver goes first, while the list its lambda refers to still exists.
    std::shared_ptr<ScriptedTunnelEngine> base = std::make_shared<ScriptedTunnelEngine>();
    QList<std::shared_ptr<ScriptedTunnelEngine>> made;
    DefaultTunnelEngineResolver resolver{[this](VpnProtocol p) -> std::shared_ptr<TunnelEngine> {
        if (p != VpnProtocol::websocket)
            return base;
        // Every factory call for websocket adds a new engine, so the length of the list tells how
        // often the resolver asked for one.
        made << std::make_shared<ScriptedTunnelEngine>();
        return made.last();
    }};
};
} // namespace

class TestTunnelEngineResolver : public QObject {
    Q_OBJECT
private slots:
    void sharesTheBaseEngineAndCreatesOthersOnce()
    {
        Engines e;
        // Addresses are compared, since the point is that both protocols get the very same object.
        QCOMPARE(&e.resolver.resolve(VpnProtocol::wireguard), e.base.get());
        QCOMPARE(&e.resolver.resolve(VpnProtocol::amneziaWg), e.base.get());
        TunnelEngine& xray = e.resolver.resolve(VpnProtocol::websocket);
        QCOMPARE(&e.resolver.resolve(VpnProtocol::websocket), &xray);
        // The second resolve came from the resolver's own store and did not reach the factory.
        QCOMPARE(e.made.size(), 1);
    }

    void mergesStreamsInOrder()
    {
        Engines e;
        e.resolver.resolve(VpnProtocol::wireguard);
        // The websocket engine does not exist until this call, so made.first() is valid only after
        // it.
        e.resolver.resolve(VpnProtocol::websocket);
        QSignalSpy statuses(&e.resolver, &TunnelEngineResolver::mergedStatus);
        QSignalSpy stats(&e.resolver, &TunnelEngineResolver::mergedStats);
        // The two engines emit in turn, and the merged signal has to keep that order.
        e.base->emitStatus(TunnelStatus::connecting);
        e.made.first()->emitStatus(TunnelStatus::connected);
        emit e.made.first()->statsSampled(ByteStats{10, 20, milliseconds(1000)});
        QCOMPARE(statuses.size(), 2);
        // Each event names its engine, so a listener can tell the live tunnel from a trial.
        QCOMPARE(statuses.at(0).at(0).value<TunnelEngine*>(), e.base.get());
        QCOMPARE(tunnelStatusName(statuses.at(0).at(1).value<TunnelStatus>()), tunnelStatusName(TunnelStatus::connecting));
        QCOMPARE(statuses.at(1).at(0).value<TunnelEngine*>(), e.made.first().get());
        QCOMPARE(tunnelStatusName(statuses.at(1).at(1).value<TunnelStatus>()), tunnelStatusName(TunnelStatus::connected));
        QCOMPARE(stats.size(), 1);
        QCOMPARE(stats.at(0).at(0).value<TunnelEngine*>(), e.made.first().get());
        QCOMPARE(stats.at(0).at(1).value<ByteStats>(), (ByteStats{10, 20, milliseconds(1000)}));

        // The engine shared by wireguard and amneziaWg reports each event once.
        e.resolver.resolve(VpnProtocol::amneziaWg);
        // The base engine is now stored under two protocols. A subscription per protocol would
        // turn the next event into two.
        statuses.clear();
        e.base->emitStatus(TunnelStatus::failed);
        QCOMPARE(statuses.size(), 1);
    }

    void disconnectAllGoesOnPastAFailingEngine()
    {
        Engines e;
        QCoro::waitFor(e.resolver.disconnectAll()); // nothing resolved: done at once
        e.resolver.resolve(VpnProtocol::wireguard);
        e.resolver.resolve(VpnProtocol::amneziaWg);
        e.resolver.resolve(VpnProtocol::websocket);
        e.base->throwOnDisconnect = true;
        // The exception from the base engine must not escape here, nor keep the websocket engine
        // from being disconnected.
        QCoro::waitFor(e.resolver.disconnectAll());
        QCOMPARE(e.base->disconnects, 2); // once per key it is stored under
        QCOMPARE(e.made.first()->disconnects, 1);
    }

    void disposeSparesTheSharedEngine()
    {
        Engines e;
        e.resolver.resolve(VpnProtocol::wireguard);
        e.resolver.resolve(VpnProtocol::websocket);
        QSignalSpy statuses(&e.resolver, &TunnelEngineResolver::mergedStatus);
        // The websocket engine is disposed with the resolver; the base engine is only let go,
        // since others may still use it.
        e.resolver.dispose();
        QVERIFY(e.made.first()->disposed);
        QVERIFY(!e.base->disposed);
        // The base engine is still alive and can emit, so silence on the merged signal comes from
        // the resolver having unsubscribed.
        e.base->emitStatus(TunnelStatus::connected);
        QCOMPARE(statuses.size(), 0); // subscriptions are gone
    }

    void factoryWithoutSimulationFailsInsteadOfPretending()
    {
        // A tunnel service that cannot run here: the real engines fail with its reason.
        test::VirtualClock clock;
        auto plugin = std::make_shared<test::FakeWireGuardTunnelPlugin>();
        // The text set here has to come back unchanged as the error message of connect, so the
        // user sees the actual reason.
        plugin->initializeFailure = "WireGuard necesita privilegios de administrador en este sistema.";
        const TunnelEngineFactory factory(clock, false, TunnelPlatform{.wireGuardPlugin = plugin});
        for (VpnProtocol p : {VpnProtocol::wireguard, VpnProtocol::amneziaWg}) {
            auto engine = factory.engineForProtocol(p);
            // The engine type is checked apart from the error, because a simulated engine could
            // also fail with TUNNEL_CONNECT_FAILED.
            QVERIFY(dynamic_cast<WireGuardEngine*>(engine.get()));
            const Result<void> outcome = QCoro::waitFor(engine->connect(wireGuardConfig()));
            QCOMPARE(outcome.error().code, QString("TUNNEL_CONNECT_FAILED"));
            QCOMPARE(outcome.error().message, plugin->initializeFailure);
        }
        // Only the type is checked; the engine is dropped at the end of the statement without
        // being connected.
        QVERIFY(dynamic_cast<XrayDesktopEngine*>(factory.engineForProtocol(VpnProtocol::websocket).get()));

        // Where the core cannot run as a child process, the channel engine; no native side here.
        const TunnelEngineFactory noProcesses(clock, false, TunnelPlatform{.childProcesses = false});
        auto channelEngine = noProcesses.engineForProtocol(VpnProtocol::websocket);
        QVERIFY(dynamic_cast<XrayTunnelEngine*>(channelEngine.get()));
        TunnelConfig websocket;
        // The Xray settings are needed to get as far as the channel. Without them connect would
        // stop at XRAY_CONFIG_MISSING and say nothing about the native side.
        websocket.xray = XrayTunnelConfig{.uuid = "b831381d-6324-4d53-ad4f-8cda48b30811", .path = "/ws", .sni = "a.example"};
        QCOMPARE(QCoro::waitFor(channelEngine->connect(websocket)).error().code, QString("XRAY_ERROR"));

        // The plugin is supplied here too, so the result shows that the simulation flag takes
        // precedence over a given platform.
        const TunnelEngineFactory simulated(clock, true, TunnelPlatform{.wireGuardPlugin = plugin});
        QVERIFY(dynamic_cast<MockTunnelEngine*>(simulated.baseEngine().get()));
        QVERIFY(dynamic_cast<MockTunnelEngine*>(simulated.engineForProtocol(VpnProtocol::websocket).get()));
    }

    void simulationIsRequestedExplicitly()
    {
        // The environment belongs to the whole process. It is cleared first so that an inherited
        // value cannot decide the checks, and again at the end so that nothing leaks into later
        // tests.
        qunsetenv("LUMORA_SIMULATE_TUNNEL");
        QVERIFY(!TunnelEngineFactory::simulationRequested({"lumoravpn"}));
        QVERIFY(TunnelEngineFactory::simulationRequested({"lumoravpn", "--simulate-tunnel"}));
        // The value counts, not the mere presence of the variable: "0" leaves the simulation off.
        qputenv("LUMORA_SIMULATE_TUNNEL", "0");
        QVERIFY(!TunnelEngineFactory::simulationRequested({"lumoravpn"}));
        qputenv("LUMORA_SIMULATE_TUNNEL", "1");
        QVERIFY(TunnelEngineFactory::simulationRequested({"lumoravpn"}));
        qunsetenv("LUMORA_SIMULATE_TUNNEL");
    }
};

LUMORA_TEST_GUILESS_MAIN(TestTunnelEngineResolver)
#include "tst_tunnel_engine_resolver.moc"
