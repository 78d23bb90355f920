// DefaultTunnelEngineResolver and TunnelEngineFactory: sharing, merged streams, teardown, and
// the factory's refusal to simulate unless asked.
#include "core/tunnel/default_tunnel_engine_resolver.h"
#include "core/tunnel/tunnel_engine_factory.h"
#include "scripted_tunnel_engine.h"
#include "virtual_clock.h"

#include <QSignalSpy>
#include "test_compare.h"

#include <QtTest>

using namespace lumora;
using test::ScriptedTunnelEngine;

namespace {
struct Engines {
    std::shared_ptr<ScriptedTunnelEngine> base = std::make_shared<ScriptedTunnelEngine>();
    QList<std::shared_ptr<ScriptedTunnelEngine>> made;
    DefaultTunnelEngineResolver resolver{[this](VpnProtocol p) -> std::shared_ptr<TunnelEngine> {
        if (p != VpnProtocol::websocket)
            return base;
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
        QCOMPARE(&e.resolver.resolve(VpnProtocol::wireguard), e.base.get());
        QCOMPARE(&e.resolver.resolve(VpnProtocol::amneziaWg), e.base.get());
        TunnelEngine& xray = e.resolver.resolve(VpnProtocol::websocket);
        QCOMPARE(&e.resolver.resolve(VpnProtocol::websocket), &xray);
        QCOMPARE(e.made.size(), 1);
    }

    void mergesStreamsInOrder()
    {
        Engines e;
        e.resolver.resolve(VpnProtocol::wireguard);
        e.resolver.resolve(VpnProtocol::websocket);
        QSignalSpy statuses(&e.resolver, &TunnelEngineResolver::mergedStatus);
        QSignalSpy stats(&e.resolver, &TunnelEngineResolver::mergedStats);
        e.base->emitStatus(TunnelStatus::connecting);
        e.made.first()->emitStatus(TunnelStatus::connected);
        emit e.made.first()->statsSampled(ByteStats{10, 20, milliseconds(1000)});
        QCOMPARE(statuses.size(), 2);
        QCOMPARE(statuses.at(0).at(0).value<TunnelStatus>(), TunnelStatus::connecting);
        QCOMPARE(statuses.at(1).at(0).value<TunnelStatus>(), TunnelStatus::connected);
        QCOMPARE(stats.size(), 1);
        QCOMPARE(stats.at(0).at(0).value<ByteStats>(), (ByteStats{10, 20, milliseconds(1000)}));
    }

    void disconnectAllGoesOnPastAFailingEngine()
    {
        Engines e;
        QCoro::waitFor(e.resolver.disconnectAll()); // nothing resolved: done at once
        e.resolver.resolve(VpnProtocol::wireguard);
        e.resolver.resolve(VpnProtocol::amneziaWg);
        e.resolver.resolve(VpnProtocol::websocket);
        e.base->throwOnDisconnect = true;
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
        e.resolver.dispose();
        QVERIFY(e.made.first()->disposed);
        QVERIFY(!e.base->disposed);
        e.base->emitStatus(TunnelStatus::connected);
        QCOMPARE(statuses.size(), 0); // subscriptions are gone
    }

    void factoryWithoutSimulationFailsInsteadOfPretending()
    {
        test::VirtualClock clock;
        const TunnelEngineFactory factory(clock, false);
        for (VpnProtocol p : {VpnProtocol::wireguard, VpnProtocol::amneziaWg, VpnProtocol::websocket}) {
            auto engine = factory.engineForProtocol(p);
            const Result<void> outcome = QCoro::waitFor(engine->connect(TunnelConfig{}));
            QCOMPARE(outcome.error().code, QString("TUNNEL_CONNECT_FAILED"));
            QVERIFY(outcome.error().message.contains("no está disponible"));
        }
    }

    void simulationIsRequestedExplicitly()
    {
        qunsetenv("LUMORA_SIMULATE_TUNNEL");
        QVERIFY(!TunnelEngineFactory::simulationRequested({"lumoravpn"}));
        QVERIFY(TunnelEngineFactory::simulationRequested({"lumoravpn", "--simulate-tunnel"}));
        qputenv("LUMORA_SIMULATE_TUNNEL", "0");
        QVERIFY(!TunnelEngineFactory::simulationRequested({"lumoravpn"}));
        qputenv("LUMORA_SIMULATE_TUNNEL", "1");
        QVERIFY(TunnelEngineFactory::simulationRequested({"lumoravpn"}));
        qunsetenv("LUMORA_SIMULATE_TUNNEL");
    }
};

QTEST_GUILESS_MAIN(TestTunnelEngineResolver)
#include "tst_tunnel_engine_resolver.moc"
