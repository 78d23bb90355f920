// MultiTransportNegotiator over scripted engines on a virtual clock: order, fallback, time limits,
// upgrades and the upgrade loop's back-off.
#include "core/platform/keychain_secure_key_storage.h"
#include "core/tunnel/default_tunnel_engine_resolver.h"
#include "features/connection/domain/multi_transport_negotiator.h"
#include "in_memory_secure_storage.h"
#include "pending_task.h"
#include "scripted_tunnel_engine.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QSignalSpy>
#include "test_compare.h"

#include <QtTest>

using namespace lumora;
using test::PendingTask;
using test::ScriptedTunnelEngine;
using Outcome = ScriptedTunnelEngine::Outcome;

namespace {
// Only protocol, transport, priority and endpoint differ between test profiles; the rest is fixed,
// so comparing a result with wg, awg or vless tells which of them was chosen.
ConnectionProfile profile(const char* protocol, const char* transport, qint64 priority, QString endpoint = "198.51.100.4:51820")
{
    return ConnectionProfile{.protocol = protocol, .priority = priority, .endpoint = endpoint, .transport = transport,
                             .serverPublicKey = "SK", .clientTunnelIp = "10.8.0.5/32", .dns = "1.1.1.1",
                             .allowedIps = "0.0.0.0/0"};
}

// The member order matters: members are built top to bottom and destroyed in reverse, and the
// negotiator takes the resolver, keys and clock declared above it. The resolver's lambda reads the
// two engine pointers through this, so the fixture must stay where it was built.
struct MultiTransportFixture {
    test::VirtualClock clock;
    test::InMemorySecureStorage storage;
    KeychainSecureKeyStorage keys{storage};
    std::shared_ptr<ScriptedTunnelEngine> wireguard = std::make_shared<ScriptedTunnelEngine>();
    std::shared_ptr<ScriptedTunnelEngine> xray = std::make_shared<ScriptedTunnelEngine>();
    DefaultTunnelEngineResolver resolver{[this](VpnProtocol p) -> std::shared_ptr<TunnelEngine> {
        // Everything but websocket goes to the wireguard engine, amneziawg included, so its
        // script, connects and disconnects cover both kinds of profile in one running sequence.
        return p == VpnProtocol::websocket ? xray : wireguard;
    }};
    MultiTransportNegotiator negotiator{resolver, keys, clock};
    // The spy listens from construction on, so texts() gives every message since the fixture was
    // made, across several calls in one test.
    QSignalSpy messages{&negotiator, &MultiTransportNegotiator::negotiationMessage};

    QStringList texts() const
    {
        QStringList out;
        for (const auto& args : messages)
            out << args.at(0).toString();
        return out;
    }
};

// A lower number is tried first: wg (1), then awg (2), then vless (3).
const ConnectionProfile wg = profile("wireguard", "udp", 1);
const ConnectionProfile awg = profile("amneziawg", "amneziawg", 2);
const ConnectionProfile vless = profile("websocket", "vless-ws-tls", 3, "cdn.example:443");
} // namespace

// Each slot builds its own fixture, so scripts, counters and the virtual clock start fresh, and
// long waits such as 900 s take no real time.
class TestMultiTransportNegotiator : public QObject {
    Q_OBJECT
private slots:
    void triesByPriorityAndFallsBack()
    {
        MultiTransportFixture f;
        f.storage.entries.insert("lumora_wg_private_key", "PRIV");
        // The two failures are used up in order, by wg and then by awg. The xray engine has no
        // script, and an engine without one connects successfully.
        f.wireguard->script = {Outcome::fail, Outcome::fail};
        // The list is passed in reverse order of priority, so the expected sequence can only come
        // from sorting, not from the order of the input.
        const auto result = QCoro::waitFor(f.negotiator.negotiate({vless, awg, wg}));
        QVERIFY(result.isSuccess());
        QCOMPARE(result.data(), vless);
        QCOMPARE(f.texts(), (QStringList{"Negociando transporte...", "Intentando wireguard/udp...",
                                         "Intentando amneziawg/amneziawg...", "Intentando websocket/vless-ws-tls...",
                                         "Conectado via websocket/vless-ws-tls"}));
        QCOMPARE(f.wireguard->disconnects, 2); // after each failed attempt
        QCOMPARE(f.xray->disconnects, 0);      // the winner is left up
        QCOMPARE(f.xray->connects.first().serverAddress, QString("cdn.example"));
        QCOMPARE(f.xray->connects.first().privateKey, QString("PRIV"));
    }

    void emptyListFailsWithoutTouchingEngines()
    {
        MultiTransportFixture f;
        const auto result = QCoro::waitFor(f.negotiator.negotiate({}));
        QCOMPARE(result.error().code, QString("ALL_TRANSPORTS_FAILED"));
        QCOMPARE(result.error().message, QString("No se pudo conectar con ningún transporte disponible"));
        // The announced text and the error's own message are worded differently, so both are
        // checked. The opening message is sent even when there is nothing to try.
        QCOMPARE(f.texts(), (QStringList{"Negociando transporte...", "No se pudo conectar a ningún transporte"}));
        QVERIFY(f.wireguard->connects.isEmpty() && f.xray->connects.isEmpty());
    }

    void hangingEngineIsAbandonedAtTwelveSeconds()
    {
        MultiTransportFixture f;
        f.wireguard->script = {Outcome::hang};
        PendingTask<Result<ConnectionProfile>> negotiating(f.negotiator.negotiate({wg, vless}));
        QTRY_COMPARE(f.wireguard->connects.size(), 1); // the key store answers later on the loop
        // One millisecond short of the limit the attempt is still left alone; the single
        // millisecond added below makes 12,000 and ends it.
        f.clock.advance(milliseconds(11'999));
        QVERIFY(!negotiating.done());
        QCOMPARE(f.wireguard->disconnects, 0);
        f.clock.advance(milliseconds(1));
        QTRY_VERIFY(negotiating.done());
        // The hung engine is told to disconnect although it never came up, and only then does the
        // negotiation's result come from vless.
        QCOMPARE(f.wireguard->disconnects, 1);
        QCOMPARE(negotiating.result().data(), vless);
    }

    // Cancelled while its first attempt stalls, a negotiation starts no further transport and
    // takes down the tunnel that attempt brings up late.
    void cancelledNegotiationStartsNothingMore()
    {
        MultiTransportFixture f;
        f.wireguard->script = {Outcome::hang};
        CancelToken cancel;
        PendingTask<Result<ConnectionProfile>> negotiating(f.negotiator.negotiate({wg, awg, vless}, cancel));
        // Waiting for the connect makes sure the cancel lands in the middle of an attempt; a
        // cancel before that is the separate case at the end of this test.
        QTRY_COMPARE(f.wireguard->connects.size(), 1);
        QVERIFY(f.negotiator.isTrying(f.wireguard.get()));
        cancel.cancel();
        // The engine reports success after the cancel. The negotiation must not accept that
        // tunnel, hence the one disconnect and the disconnected status checked below.
        f.wireguard->finishHanging(true);
        QTRY_VERIFY(negotiating.done());
        QCOMPARE(negotiating.result().error().code, QString("CONNECTION_CANCELLED"));
        QCOMPARE(f.wireguard->connects.size(), 1);
        QVERIFY(f.xray->connects.isEmpty());
        QCOMPARE(f.wireguard->disconnects, 1);
        QCOMPARE(f.wireguard->status, TunnelStatus::disconnected);
        QVERIFY(!f.negotiator.isTrying(f.wireguard.get()));
        // A cancel is not announced as a failure of all transports, even though no transport won.
        QVERIFY(!f.texts().contains("No se pudo conectar a ningún transporte"));

        // Cancelled before it starts: no engine is touched at all.
        const auto result = QCoro::waitFor(f.negotiator.negotiate({wg, vless}, cancel));
        // The same token is used again: once cancelled it stays cancelled. The connect count of 1
        // below is still the one from the first negotiation.
        QCOMPARE(result.error().code, QString("CONNECTION_CANCELLED"));
        QCOMPARE(f.wireguard->connects.size(), 1);
    }

    // The port "x" is rejected before the engine is asked to connect, so there are no connects,
    // yet the clean-up after a failed attempt still runs and counts one disconnect.
    void unparsablePortFailsOnlyThatAttempt()
    {
        MultiTransportFixture f;
        const auto result = QCoro::waitFor(f.negotiator.negotiate({profile("wireguard", "udp", 1, "198.51.100.4:x"), vless}));
        QCOMPARE(result.data(), vless);
        QVERIFY(f.wireguard->connects.isEmpty());
        QCOMPARE(f.wireguard->disconnects, 1);
    }

    void tryUpgradeOutcomes()
    {
        MultiTransportFixture f;
        // With wg active at priority 1, neither 2 nor 3 is better, so this ends with its own error
        // code and no attempt.
        const auto none = QCoro::waitFor(f.negotiator.tryUpgrade({wg, awg, vless}, wg));
        QCOMPARE(none.error().code, QString("NO_UPGRADE_AVAILABLE"));
        QCOMPARE(none.error().message, QString("Ya estás usando el mejor transporte disponible"));
        QVERIFY(f.wireguard->connects.isEmpty());

        // From vless only wg is better in the next list, so one scripted failure exhausts the
        // candidates. The script is then empty and the last call's attempt succeeds.
        f.wireguard->script = {Outcome::fail};
        const auto failed = QCoro::waitFor(f.negotiator.tryUpgrade({wg, vless}, vless));
        QCOMPARE(failed.error().code, QString("UPGRADE_FAILED"));
        QCOMPARE(failed.error().message, QString("No se pudo mejorar el transporte actual"));

        // Both awg (2) and wg (1) beat vless (3) here, and awg comes first in the list; getting wg
        // shows that candidates are sorted too.
        const auto better = QCoro::waitFor(f.negotiator.tryUpgrade({vless, awg, wg}, vless));
        QCOMPARE(better.data(), wg); // best first
        QCOMPARE(f.texts(), QStringList()); // upgrades stay quiet
    }

    void upgradeLoopBacksOff()
    {
        MultiTransportFixture f;
        QList<ConnectionProfile> handedOver;
        f.negotiator.startUpgradeLoop({wg, vless}, vless, [&](ConnectionProfile p) -> QCoro::Task<> {
            handedOver << p;
            co_return;
        });
        // Setting the script after the loop has started is early enough, because the first attempt
        // waits for its timer.
        f.wireguard->script = {Outcome::fail, Outcome::fail, Outcome::fail, Outcome::fail};
        QList<qint64> waits;
        for (int i = 0; i < 4; ++i) {
            // The wait is read before the timer fires; 900,000 ms becomes 900. Dereferencing needs
            // a timer to be waiting, which the check at the end of each round ensures for the next
            // one.
            waits << f.clock.nextDueIn()->count() / 1000;
            f.clock.fireNext();
            QTRY_VERIFY(f.negotiator.upgradePending());
        }
        // The wait doubles after each failure, 900 to 1800 to 3600 seconds, and then stays at
        // 3600.
        QCOMPARE(waits, (QList<qint64>{900, 1800, 3600, 3600}));
        QCOMPARE(f.wireguard->connects.size(), 4);

        f.clock.fireNext(); // the fifth attempt succeeds
        QTRY_COMPARE(handedOver.size(), 1);
        QCOMPARE(handedOver.first(), wg);
        QVERIFY(!f.negotiator.upgradePending());

        // A restart goes back to 900 s; the best profile active starts no timer at all.
        f.negotiator.startUpgradeLoop({wg, vless}, vless, [](ConnectionProfile) -> QCoro::Task<> { co_return; });
        QCOMPARE(f.clock.nextDueIn(), std::optional(milliseconds(900'000)));
        // Starting again replaces the loop begun just above: its 900 s timer is gone too, which is
        // why no timer at all remains.
        f.negotiator.startUpgradeLoop({wg, vless}, wg, [](ConnectionProfile) -> QCoro::Task<> { co_return; });
        QVERIFY(!f.negotiator.upgradePending());
        QCOMPARE(f.clock.pendingTimers(), 0);
    }

    void stoppedLoopDropsALateOutcome()
    {
        MultiTransportFixture f;
        int handedOver = 0;
        f.negotiator.startUpgradeLoop({wg, vless}, vless, [&](ConnectionProfile) -> QCoro::Task<> {
            ++handedOver;
            co_return;
        });
        f.wireguard->script = {Outcome::hang};
        f.clock.fireNext(); // the attempt starts and hangs
        // The stop has to find an attempt under way; stopping earlier would only cancel a timer
        // and leave the late outcome untested.
        QTRY_COMPARE(f.wireguard->connects.size(), 1);
        f.negotiator.stopUpgradeLoop();
        f.wireguard->finishHanging(true); // the tunnel comes up after the stop
        // Nothing is expected to be handed over, so there is no condition to wait for; the event
        // loop just gets time to deliver the late result.
        QTest::qWait(10);
        QCOMPARE(handedOver, 0);
        QCOMPARE(f.wireguard->disconnects, 1); // and goes down again
        QCOMPARE(f.wireguard->status, TunnelStatus::disconnected);
        QVERIFY(!f.negotiator.upgradePending());
        QCOMPARE(f.clock.pendingTimers(), 0); // nothing scheduled again
    }
};

LUMORA_TEST_GUILESS_MAIN(TestMultiTransportNegotiator)
#include "tst_multi_transport_negotiator.moc"
