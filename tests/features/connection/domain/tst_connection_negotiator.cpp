// ConnectionNegotiator over a scripted base engine, a real config-cache store and a virtual clock.
#include "core/platform/key_value_store.h"
#include "features/connection/data/config_cache.h"
#include "features/connection/domain/connection_negotiator.h"
#include "pending_task.h"
#include "scripted_tunnel_engine.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include "test_compare.h"

#include <QtTest>

using namespace lumora;
using test::PendingTask;
using test::ScriptedTunnelEngine;
using Outcome = ScriptedTunnelEngine::Outcome;

namespace {
// Runs the negotiator alone with one scripted engine for the three protocols. The store and clock
// come before the cache, and engine and cache before the negotiator, because the later members
// keep references to the earlier ones.
struct NegotiatorFixture {
    QTemporaryDir dir;
    KeyValueStore store;
    test::VirtualClock clock;
    ConfigCache cache{store, clock};
    ScriptedTunnelEngine engine;
    ConnectionNegotiator negotiator{engine, cache, clock};
    // Comes after the negotiator, since it connects to its signal on construction, and before any
    // test code runs, so the first message is caught too.
    QSignalSpy messages{&negotiator, &ConnectionNegotiator::negotiationMessage};

    NegotiatorFixture()
    {
        store.init(dir.path());
        store.openStore("config_cache", KeyValueStore::ValueType::string);
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto& args : messages)
            out << args.at(0).toString();
        return out;
    }
};

// Shared by the tests as is: success or failure comes from the engine's script and not from this
// address.
const TunnelConfig config{.serverAddress = "198.51.100.4", .serverPort = 51820};
} // namespace

class TestConnectionNegotiator : public QObject {
    Q_OBJECT
private slots:
    // Checks how the server's protocol names become steps with time limits: 10 s for wireguard and
    // amneziaWg, 15 s for websocket.
    void chains_data()
    {
        QTest::addColumn<std::optional<QStringList>>("names");
        QTest::addColumn<QList<VpnProtocol>>("protocols");
        QTest::addColumn<QList<int>>("seconds");
        using P = VpnProtocol;
        QTest::newRow("none") << std::optional<QStringList>() << QList{P::wireguard, P::amneziaWg, P::websocket} << QList{10, 10, 15};
        // An empty list counts as no list and gives the default chain. A list with only unknown
        // names is different: it gives an empty chain, as the last row shows.
        QTest::newRow("empty") << std::optional(QStringList{}) << QList{P::wireguard, P::amneziaWg, P::websocket} << QList{10, 10, 15};
        QTest::newRow("server order") << std::optional(QStringList{"obfuscated_websocket", "standard"})
                                      << QList{P::websocket, P::wireguard} << QList{15, 10};
        // Names match whatever their case, "quic" is dropped, and a repeated name gives a repeated
        // step, so four names become three steps.
        QTest::newRow("repeats and case") << std::optional(QStringList{"WireGuard", "quic", "wireguard", "AmneziaWG"})
                                          << QList{P::wireguard, P::wireguard, P::amneziaWg} << QList{10, 10, 10};
        QTest::newRow("all unknown") << std::optional(QStringList{"quic", "ikev2"}) << QList<P>{} << QList<int>{};
    }
    void chains()
    {
        QFETCH(std::optional<QStringList>, names);
        QFETCH(QList<VpnProtocol>, protocols);
        QFETCH(QList<int>, seconds);
        QList<VpnProtocol> gotProtocols;
        QList<int> gotSeconds;
        for (const NegotiationStep& step : ConnectionNegotiator::buildChain(names)) {
            gotProtocols << step.protocol;
            gotSeconds << int(step.timeout.count() / 1000);
        }
        QCOMPARE(gotProtocols, protocols);
        QCOMPARE(gotSeconds, seconds);
    }

    void defaultChainWithTimeoutsAndRemembersTheWinner()
    {
        NegotiatorFixture f;
        // One outcome for each step: wireguard runs into its time limit, amneziaWg fails at once
        // and websocket connects.
        f.engine.script = {Outcome::hang, Outcome::fail, Outcome::succeed};
        PendingTask<Result<VpnProtocol>> negotiating(f.negotiator.negotiate(config));
        // One millisecond short of the limit the first attempt must still be the only one; the
        // next millisecond ends it and lets the chain move on.
        f.clock.advance(milliseconds(9'999));
        QCOMPARE(f.engine.connects.size(), 1);
        f.clock.advance(milliseconds(1)); // wireguard's 10 s limit
        QTRY_VERIFY(negotiating.done());
        QCOMPARE(negotiating.result().data(), VpnProtocol::websocket);
        QCOMPARE(f.engine.protocolsSet, (QList{VpnProtocol::wireguard, VpnProtocol::amneziaWg, VpnProtocol::websocket}));
        QCOMPARE(f.texts(), (QStringList{"Conectando...", "Intentando conexión ofuscada...", "Probando método seguro..."}));
        // The time-out disconnects inside the attempt and again as a failed step; the failure once.
        QCOMPARE(f.engine.disconnects, 3);
        // The winner is saved, so the next negotiation can try websocket first.
        QCOMPARE(f.cache.getLastSuccessfulProtocol().data(), std::optional(VpnProtocol::websocket));
    }

    // One configuration for every step: the reply's obfuscation values go to the AmneziaWG step
    // alone, which without values gets the defaults (and the engine refuses to run them plain).
    void onlyTheAmneziaWgStepIsObfuscated()
    {
        NegotiatorFixture f;
        f.engine.script = {Outcome::fail, Outcome::fail, Outcome::fail};
        TunnelConfig withValues = config;
        withValues.obfuscation = AmneziaWgObfuscation{.junkPacketCount = 7, .initPacketMagicHeader = 99};
        QCoro::waitFor(f.negotiator.negotiate(withValues));
        QCOMPARE(f.engine.connects.size(), 3);
        QCOMPARE(f.engine.connects[0].obfuscation, std::nullopt);
        QCOMPARE(f.engine.connects[1].obfuscation, withValues.obfuscation);
        QCOMPARE(f.engine.connects[2].obfuscation, std::nullopt);

        NegotiatorFixture bare;
        bare.engine.script = {Outcome::fail, Outcome::succeed};
        QCoro::waitFor(bare.negotiator.negotiate(config));
        QCOMPARE(bare.engine.connects.value(1).obfuscation, std::optional(AmneziaWgObfuscation{}));
    }

    // A remembered protocol is tried ahead of the chain under its own message. When it works, the
    // chain never starts, so there is one connect and no "Conectando...".
    void cachedProtocolFirst()
    {
        NegotiatorFixture f;
        f.cache.saveLastSuccessfulProtocol(VpnProtocol::amneziaWg);
        const auto fast = QCoro::waitFor(f.negotiator.negotiate(config));
        QCOMPARE(fast.data(), VpnProtocol::amneziaWg);
        QCOMPARE(f.texts(), QStringList{"Reconectando con protocolo anterior..."});
        QCOMPARE(f.engine.connects.size(), 1);
    }

    // After the cached amneziaWg fails, the chain runs without it: wireguard, then websocket.
    // Trying it again would cost the user another wait for a protocol that has just failed.
    void failedCachedProtocolIsSkippedInTheChain()
    {
        NegotiatorFixture f;
        f.cache.saveLastSuccessfulProtocol(VpnProtocol::amneziaWg);
        f.engine.script = {Outcome::fail, Outcome::fail, Outcome::fail};
        const auto result = QCoro::waitFor(f.negotiator.negotiate(config));
        QCOMPARE(f.engine.protocolsSet, (QList{VpnProtocol::amneziaWg, VpnProtocol::wireguard, VpnProtocol::websocket}));
        QCOMPARE(result.error().code, QString("ALL_PROTOCOLS_FAILED"));
        QCOMPARE(result.error().message, QString("No pudimos conectarte. Posible corte de internet o bloqueo activo."));
        QCOMPARE(f.texts().last(), QString("No fue posible conectar."));
        QCOMPARE(f.engine.disconnects, 2); // the cached failure is not followed by a disconnect
        // A failed round does not erase the remembered protocol; only a later success replaces it.
        QCOMPARE(f.cache.getLastSuccessfulProtocol().data(), std::optional(VpnProtocol::amneziaWg));
    }

    void cachedProtocolHasEightSeconds()
    {
        NegotiatorFixture f;
        f.cache.saveLastSuccessfulProtocol(VpnProtocol::wireguard);
        f.engine.script = {Outcome::hang};
        PendingTask<Result<VpnProtocol>> negotiating(f.negotiator.negotiate(config, QStringList{"standard"}));
        // The cached try has a shorter limit than wireguard's 10 s as a chain step, so 8 s is
        // enough to end it.
        f.clock.advance(milliseconds(8'000));
        QTRY_VERIFY(negotiating.done());
        // Only wireguard was offered and it is the cached one: nothing else runs.
        QCOMPARE(negotiating.result().error().code, QString("ALL_PROTOCOLS_FAILED"));
        QCOMPARE(f.engine.connects.size(), 1);
        // This one disconnect comes from the time-out inside the attempt. A failed cached try adds
        // no second one, unlike a failed step of the chain.
        QCOMPARE(f.engine.disconnects, 1);
    }

    // Unknown names leave no step to run, so the user sees only the final message and the engine
    // is never asked to connect.
    void unknownNamesOnlyGiveUp()
    {
        NegotiatorFixture f;
        const auto result = QCoro::waitFor(f.negotiator.negotiate(config, QStringList{"quic"}));
        QCOMPARE(result.error().code, QString("ALL_PROTOCOLS_FAILED"));
        QCOMPARE(f.texts(), QStringList{"No fue posible conectar."});
        QVERIFY(f.engine.connects.isEmpty());
    }

    // Cancelled while its first step stalls, the chain tries no further protocol, takes the
    // late tunnel down and remembers nothing.
    void cancelledChainTriesNothingMore()
    {
        NegotiatorFixture f;
        f.engine.script = {Outcome::hang};
        CancelToken cancel;
        PendingTask<Result<VpnProtocol>> negotiating(f.negotiator.negotiate(config, std::nullopt, cancel));
        QTRY_COMPARE(f.engine.connects.size(), 1);
        // The order matters: the token is cancelled first and the stalled connect then succeeds.
        // The negotiator therefore gets a working tunnel that nobody wants any more and has to
        // take it down instead of reporting it.
        cancel.cancel();
        f.engine.finishHanging(true);
        QTRY_VERIFY(negotiating.done());
        QCOMPARE(negotiating.result().error().code, QString("CONNECTION_CANCELLED"));
        QCOMPARE(f.engine.connects.size(), 1);
        QCOMPARE(f.engine.disconnects, 1);
        QCOMPARE(f.engine.status, TunnelStatus::disconnected);
        QCOMPARE(f.cache.getLastSuccessfulProtocol().data(), std::nullopt);
        // A cancelled chain also leaves out "No fue posible conectar.", because the user stopped
        // it and nothing failed.
        QCOMPARE(f.texts(), QStringList{"Conectando..."});
    }
};

LUMORA_TEST_GUILESS_MAIN(TestConnectionNegotiator)
#include "tst_connection_negotiator.moc"
