// ConnectionManager over the real repository and ApiClient against a scripted HTTPS server, with
// scripted engines, real negotiators and health monitor, and a virtual clock.
#include "api_client_fixture.h"
#include "connection_fixture.h"
#include "core/platform/key_value_store.h"
#include "core/platform/keychain_secure_key_storage.h"
#include "core/tunnel/default_tunnel_engine_resolver.h"
#include "fake_connectivity.h"
#include "features/connection/data/config_cache.h"
#include "features/connection/data/connection_repository_impl.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/domain/connection_negotiator.h"
#include "features/connection/domain/kill_switch_guard.h"
#include "features/connection/domain/multi_transport_negotiator.h"
#include "features/connection/domain/traffic_monitor.h"
#include "features/connection/domain/transport_health_monitor.h"
#include "pending_task.h"
#include "recording_kill_switch.h"
#include "scripted_tunnel_engine.h"
#include "signed_in_auth_repository.h"
#include "test_compare.h"
#include "test_program.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;
using test::errorReply;
using test::singleConfigReply;
using test::FakeReply;
using test::PendingTask;
using test::ScriptedTunnelEngine;
using Outcome = ScriptedTunnelEngine::Outcome;

namespace {
// wireguard (1), amneziawg (2) and vless (3) on loopback; health probed every 30 s.
const QByteArray multiReply = R"({"data":{"connection_id":"c-multi","server_name":"Madrid 1","server_country":"ES",
  "health_check":{"interval_seconds":30,"timeout_seconds":5,"fail_threshold":3},
  "profiles":[
   {"protocol":"websocket","priority":3,"endpoint":"127.0.0.1:443","transport":"vless-ws-tls","server_public_key":"SK",
    "client_tunnel_ip":"10.8.0.7/32","dns":"1.1.1.1","allowed_ips":"0.0.0.0/0","xray_config":{"uuid":"u","path":"/ws","sni":"s"}},
   {"protocol":"wireguard","priority":1,"endpoint":"127.0.0.1:51820","transport":"udp","server_public_key":"SK",
    "client_tunnel_ip":"10.8.0.5/32","dns":"1.1.1.1","allowed_ips":"0.0.0.0/0"},
   {"protocol":"amneziawg","priority":2,"endpoint":"127.0.0.1:51821","transport":"amneziawg","server_public_key":"SK",
    "client_tunnel_ip":"10.8.0.6/32","dns":"1.1.1.1","allowed_ips":"0.0.0.0/0"}]}})";

// Wires a ConnectionManager to its real collaborators and records the states it signals. Members
// are built in declaration order and later ones hold references to earlier ones (keys needs api,
// repository needs keys, multi needs resolver), so reordering them would hand out references to
// objects not yet constructed. Destruction runs the other way, which takes the manager down before
// the objects it refers to.
struct ManagerFixture {
    test::ApiClientFixture api;
    QTemporaryDir dir;
    KeyValueStore store;
    QTcpServer healthyServer;
    KeychainSecureKeyStorage keys{api.storage};
    ConnectionRepositoryImpl repository{api.client, keys};
    test::SignedInAuthRepository auth;
    std::shared_ptr<ScriptedTunnelEngine> wireguard = std::make_shared<ScriptedTunnelEngine>();
    std::shared_ptr<ScriptedTunnelEngine> xray = std::make_shared<ScriptedTunnelEngine>();
    // Two engines serve three protocols: websocket goes to xray, and both wireguard and amneziaWg
    // share the other engine. A full failed pass over the three profiles therefore shows as two
    // connects on wireguard and one on xray, the arithmetic behind many counts below.
    DefaultTunnelEngineResolver resolver{[this](VpnProtocol p) -> std::shared_ptr<TunnelEngine> {
        return p == VpnProtocol::websocket ? xray : wireguard;
    }};
    ConfigCache cache{store, api.clock};
    // The single-config negotiator is bound directly to the wireguard engine and bypasses the
    // resolver. In the legacy chain even a websocket step runs on that engine, and xray stays
    // untouched.
    ConnectionNegotiator negotiator{*wireguard, cache, api.clock};
    MultiTransportNegotiator multi{resolver, keys, api.clock};
    std::unique_ptr<TransportHealthMonitor> health;
    test::FakeConnectivity connectivity;
    std::unique_ptr<ConnectionManager> manager;
    // Collects each state signalled after construction, in order, so tests can check the path
    // taken as well as the final state.
    QList<ConnectionState> states;

    ManagerFixture()
    {
        // The store needs its directory before a named store can be opened in it, and both come
        // before the first connect.
        store.init(dir.path());
        store.openStore("config_cache", KeyValueStore::ValueType::string);
        // No port is given, so the system picks a free one. Listening has to come before the
        // monitor is built, since serverPort() returns 0 until then.
        healthyServer.listen(QHostAddress::LocalHost);
        health = std::make_unique<TransportHealthMonitor>(api.clock, healthyServer.serverPort());
        resolver.resolve(VpnProtocol::wireguard);
        // Created in the body and not as an initialised member, because the health monitor it
        // refers to exists only once the port above is known.
        manager = std::make_unique<ConnectionManager>(auth, repository, resolver, *health, keys, multi, negotiator,
                                                      connectivity, api.clock);
        QObject::connect(manager.get(), &ConnectionManager::stateChanged,
                         [this](const ConnectionState& s) { states << s; });
    }

    // Queues the replies for one connect: the single-config request, which succeeds, then the
    // multi-profile one, whose outcome the caller chooses. A test that connects twice calls this
    // twice. Passing a 404 here is how tests force the legacy path.
    void scriptConnect(QByteArray multiBody = multiReply, int multiStatus = 200)
    {
        api.server.enqueue("POST", "/v1/connect", FakeReply::json(200, singleConfigReply));
        api.server.enqueue("POST", "/v1/connect/multi-profile", FakeReply::json(multiStatus, multiBody));
    }

    // Runs the connect coroutine while the event loop keeps turning, since sockets and queued
    // signals need it. The ten seconds are real time, not the virtual clock; on expiry a "TEST"
    // failure is returned, so a stuck connect shows as a failed assertion instead of a hang.
    Result<void> connect(bool killSwitch = false)
    {
        PendingTask<Result<void>> task(manager->connect("dev-1", killSwitch, "PUB"));
        if (!QTest::qWaitFor([&] { return task.done(); }, 10000))
            return Failure{AppError{"TEST", "connect did not finish", {}}};
        return task.result();
    }

    void disconnect()
    {
        // Wraps the call in a coroutine with a bool result so that PendingTask has a value to
        // hold. The manager is passed as a parameter because parameters are stored in the
        // coroutine frame, whereas captures would live in this temporary lambda and be gone once
        // the statement ends.
        PendingTask<bool> task([](ConnectionManager& m) -> QCoro::Task<bool> {
            co_await m.disconnect();
            co_return true;
        }(*manager));
        QTest::qWaitFor([&] { return task.done(); }, 10000);
    }

    TunnelStatus status() const { return manager->currentState().status; }

    // Health probes are real sockets; fifteen virtual minutes at once would time every one out.
    void quietHealthChecks() { health->stopMonitoring(); }

    // Reduces the recorded states to their statuses, for tests that care about the order of
    // transitions and not about the other fields.
    QList<TunnelStatus> statuses() const
    {
        QList<TunnelStatus> out;
        for (const auto& s : states)
            out << s.status;
        return out;
    }
};
} // namespace

// The tests share one pattern: script the server and the engines, connect, provoke an event, then
// check state, engine call counts and timers. Time-driven work is triggered by advancing the
// virtual clock, while sockets and coroutines run in real time, hence the QTRY macros. Where
// nothing is supposed to happen, a short real wait gives unwanted work the chance to show itself.
// An engine whose script is empty connects successfully.
class TestConnectionManager : public QObject {
    Q_OBJECT
private slots:
    void copyWithRules()
    {
        const ConnectionState start = ConnectionState{}.copyWith(
            {.status = TunnelStatus::connected, .serverName = "Madrid", .error = AppError{"E", "m", {}},
             .negotiationMessage = "x", .pinnedProtocol = VpnProtocol::amneziaWg});
        // Only stats is given here. The server name and the pin carry over, while the error and
        // the negotiation message belong to a single state and vanish unless repeated.
        const ConnectionState next = start.copyWith({.stats = ByteStats{1, 2, milliseconds(3)}});
        QCOMPARE(next.serverName, std::optional<QString>("Madrid"));
        QVERIFY(!next.error && !next.negotiationMessage); // cleared unless given
        QCOMPARE(next.pinnedProtocol, std::optional(VpnProtocol::amneziaWg));
        // A pin left out of the change means "keep it", so removing one takes a separate flag.
        QCOMPARE(next.copyWith({.clearPinnedProtocol = true}).pinnedProtocol, std::nullopt);
    }

    void noSessionIsUnauthorizedAndSilent()
    {
        ManagerFixture f;
        f.auth.authenticated = false;
        const Result<void> result = f.connect();
        QCOMPARE(result.error().code, QString("UNAUTHORIZED"));
        QCOMPARE(result.error().message, QString("Sesión expirada. Inicia sesión de nuevo."));
        // The refusal goes to the caller alone: no state is signalled, and the next check shows
        // that the backend was not contacted either.
        QVERIFY(f.states.isEmpty());
        QVERIFY(f.api.server.requests().isEmpty());
    }

    void multiProfileConnectPollAndDisconnect()
    {
        ManagerFixture f;
        f.scriptConnect();
        QVERIFY(f.connect().isSuccess());
        const ConnectionState& s = f.manager->currentState();
        QCOMPARE(s.status, TunnelStatus::connected);
        QCOMPARE(s.serverName, std::optional<QString>("Madrid 1"));
        QCOMPARE(s.connectionId, std::optional<QString>("c-multi"));
        QCOMPARE(s.tunnelIp, std::optional<QString>("10.8.0.5"));
        QCOMPARE(s.protocol, std::optional(VpnProtocol::wireguard));
        QCOMPARE(s.availableProfiles.size(), 3);
        // The reply lists the websocket profile first, with priority 3. Finding priority 1 at the
        // front shows that the state holds the sorted list.
        QCOMPARE(s.availableProfiles.first().priority, qint64(1));
        // Just the first two statuses are fixed; the engine's own events may add more before the
        // connection settles.
        QCOMPARE(f.statuses().mid(0, 2), (QList{TunnelStatus::connecting, TunnelStatus::negotiating}));
        QVERIFY(f.health->isMonitoring());

        // The reply is queued before the clock moves, because advancing it fires the poll and the
        // request needs an answer waiting.
        f.api.server.enqueue("GET", "/v1/connection/status", FakeReply::json(200, R"({"data":{"connected":true}})"));
        f.api.clock.advance(ConnectionManager::statusPollInterval);
        // The timer is virtual but the request it starts travels over a real socket, so its
        // arrival has to be awaited.
        QTRY_COMPARE(f.api.server.requestsTo("/v1/connection/status").size(), 1);

        f.api.server.enqueue("POST", "/v1/disconnect", FakeReply::json(200, R"({"data":{}})"));
        f.disconnect();
        // Comparing with a default state covers all its fields at once, so a server name, address
        // or profile list left behind would fail here.
        QCOMPARE(f.manager->currentState(), ConnectionState{});
        // The id is the multi-profile reply's "c-multi", not the one from the single-config reply
        // that was fetched first.
        QCOMPARE(f.api.server.requestsTo("/v1/disconnect").first().body,
                 QByteArray(R"({"device_id":"dev-1","connection_id":"c-multi"})"));
        QVERIFY(!f.health->isMonitoring());
        // A pending upgrade timer would start a new tunnel after the user had disconnected.
        QVERIFY(!f.multi.upgradePending());
    }

    void failedMultiProfileFallsBackToLegacy()
    {
        ManagerFixture f;
        // The first request has already succeeded, so when the multi-profile one answers 404 its
        // configuration is at hand and connect still reports success.
        f.scriptConnect(errorReply("NOT_FOUND"), 404);
        QVERIFY(f.connect().isSuccess());
        const ConnectionState& s = f.manager->currentState();
        QCOMPARE(s.status, TunnelStatus::connected);
        QCOMPARE(s.connectionId, std::optional<QString>("c-legacy"));
        QCOMPARE(s.tunnelIp, std::optional<QString>("10.8.0.5"));
        // The legacy path has no profile list, and health checks are not started for it either.
        QVERIFY(s.availableProfiles.isEmpty());
        QVERIFY(!f.health->isMonitoring());
        QCOMPARE(f.wireguard->protocolsSet, QList{VpnProtocol::wireguard}); // the single-config chain
    }

    void deviceNotFoundStopsBeforeMultiProfile()
    {
        ManagerFixture f;
        // No multi-profile reply is queued. The single-config request goes first, and this error
        // ends the connect there.
        f.api.server.enqueue("POST", "/v1/connect", FakeReply::json(404, errorReply("DEVICE_NOT_FOUND")));
        QCOMPARE(f.connect().error().code, QString("DEVICE_NOT_FOUND"));
        QVERIFY(f.api.server.requestsTo("/v1/connect/multi-profile").isEmpty());
        QCOMPARE(f.status(), TunnelStatus::failed);
        // The error is delivered twice, as the call's result and inside the failed state, so a
        // screen that watches just the state can show it too.
        QCOMPARE(f.manager->currentState().error->code, QString("DEVICE_NOT_FOUND"));
    }

    void unreadableReplyEndsFailed()
    {
        ManagerFixture f;
        // The HTTP status is a success, but "server" is a string where an object is needed. The
        // decoding failure becomes an ordinary error result, and the state ends as failed instead
        // of staying at connecting.
        f.api.server.enqueue("POST", "/v1/connect", FakeReply::json(200, R"({"data":{"server":"nope"}})"));
        QCOMPARE(f.connect().error().code, QString("INTERNAL_ERROR"));
        QCOMPARE(f.status(), TunnelStatus::failed);
    }

    // Separates answers that say the session is gone from those that say nothing about it. A
    // time-out or a server error must not cost the user a working tunnel, so those rows expect the
    // connection to stay.
    void statusPollOutcomes_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("revoked");
        QTest::newRow("not connected") << 200 << QByteArray(R"({"data":{"connected":false}})") << true;
        QTest::newRow("forbidden") << 403 << errorReply("FORBIDDEN") << true;
        QTest::newRow("not found") << 404 << errorReply("NOT_FOUND") << true;
        QTest::newRow("unauthorized") << 401 << errorReply("UNAUTHORIZED") << true;
        QTest::newRow("time-out") << 409 << errorReply("TIMEOUT") << false;
        QTest::newRow("server error") << 400 << errorReply("INTERNAL_ERROR") << false;
    }
    void statusPollOutcomes()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(bool, revoked);
        ManagerFixture f;
        f.scriptConnect();
        QVERIFY(f.connect().isSuccess());
        f.api.server.enqueue("GET", "/v1/connection/status", FakeReply::json(httpStatus, body));
        f.api.server.enqueue("POST", "/v1/disconnect", FakeReply::json(200, R"({"data":{}})"));
        f.api.clock.advance(ConnectionManager::statusPollInterval);
        if (revoked) {
            QTRY_VERIFY(f.manager->currentState().error.has_value());
            // Everything but the error returns to its default, so the user sees a disconnected
            // state with the reason attached, and no trace of the former server.
            ConnectionState expected;
            expected.error = AppError{"SESSION_REVOKED", "Tu sesión fue revocada o expiró. Vuelve a iniciar sesión.", {}};
            QCOMPARE(f.manager->currentState(), expected);
        } else {
            QTRY_COMPARE(f.api.server.requestsTo("/v1/connection/status").size(), 1);
            // The request has arrived, but its answer still has to travel back and be handled. The
            // pause lets a wrong reaction appear before the state is checked.
            QTest::qWait(50);
            QCOMPARE(f.status(), TunnelStatus::connected);
        }
    }

    void disconnectWithoutConnect()
    {
        ManagerFixture f;
        f.disconnect();
        QCOMPARE(f.statuses().first(), TunnelStatus::disconnecting); // then the engine's own events
        // The state still ends at its defaults although there was nothing to take down.
        QCOMPARE(f.states.last(), ConnectionState{});
        // With no connection to end, the backend is not told anything.
        QVERIFY(f.api.server.requests().isEmpty());
    }

    // The same drop is played with and without the kill switch: without it the loss is shown and
    // left alone, with it the manager has to keep trying.
    void engineDrop_data()
    {
        QTest::addColumn<bool>("killSwitch");
        QTest::newRow("kill switch off") << false;
        QTest::newRow("kill switch on") << true;
    }
    void engineDrop()
    {
        QFETCH(bool, killSwitch);
        ManagerFixture f;
        f.scriptConnect();
        QVERIFY(f.connect(killSwitch).isSuccess());
        QTRY_COMPARE(f.status(), TunnelStatus::connected); // queued engine events have landed
        const int connectsBefore = f.wireguard->connects.size();
        // Two failures cover the wireguard and amneziawg profiles, which share this engine, and
        // the one on xray covers VLESS. That is exactly one failed pass; the retry afterwards
        // finds empty scripts and succeeds.
        f.wireguard->script = {Outcome::fail, Outcome::fail};
        f.xray->script = {Outcome::fail};
        // With N states recorded so far, the drop itself adds index N, so the slice taken from N +
        // 1 holds just what the recovery signalled.
        const qsizetype dropAt = f.states.size() + 1; // after the drop's own state
        f.wireguard->emitStatus(TunnelStatus::disconnected);
        if (!killSwitch) {
            QTRY_COMPARE(f.status(), TunnelStatus::disconnected);
            QTest::qWait(20);
            // The count is unchanged, so no attempt was started and then hidden behind the
            // disconnected state.
            QCOMPARE(f.wireguard->connects.size(), connectsBefore); // no reconnect
            return;
        }
        // Protected: every profile is tried again, then the hold retries every 5 s.
        QTRY_COMPARE(f.manager->currentState().negotiationMessage, std::optional<QString>("Conexión protegida: reintentando..."));
        // During the hold the status is reconnecting, never failed, which tells the user that
        // protection and retries are still active.
        QCOMPARE(f.status(), TunnelStatus::reconnecting);
        // Two more on this engine and one on xray: each of the three profiles was tried once.
        QCOMPARE(f.wireguard->connects.size(), connectsBefore + 2);
        QCOMPARE(f.xray->connects.size(), 1);
        const QList<TunnelStatus> held = f.statuses().mid(dropAt);
        // A moment of failed or disconnected between attempts would tell observers of the state
        // that the connection was given up.
        QVERIFY(!held.contains(TunnelStatus::failed) && !held.contains(TunnelStatus::disconnected));
        // Moves time by exactly one retry delay. The scripts are used up, so the best profile,
        // wireguard, connects again.
        f.api.clock.advance(ConnectionManager::killSwitchRetryDelay);
        QTRY_COMPARE(f.status(), TunnelStatus::connected);
        QCOMPARE(f.manager->currentState().protocol, std::optional(VpnProtocol::wireguard));

        // After the user disconnects, a drop is just a drop.
        f.api.server.enqueue("POST", "/v1/disconnect", FakeReply::json(200, R"({"data":{}})"));
        f.disconnect();
        // The kill switch was on for this connection, but the disconnect ended the user's wish to
        // be connected, so the same event now starts nothing.
        f.wireguard->emitStatus(TunnelStatus::disconnected);
        QTest::qWait(20);
        QCOMPARE(f.status(), TunnelStatus::disconnected);
        // No timer of any kind is left: neither the status poll, nor the hold's retry, nor the
        // upgrade loop.
        QCOMPARE(f.api.clock.pendingTimers(), 0);
    }

    // A connection whose counter goes quiet and whose probes fail shows degraded at the bound,
    // comes back by itself when traffic does, and after the recovery bound is reconnected,
    // moving on to the next transport when its own stays dead.
    void silentTunnelDegradesAndRecovers()
    {
        using namespace std::chrono_literals;
        ManagerFixture f;
        // Makes the engine count as one whose traffic counter can be watched, which the silence
        // detection in this test relies on.
        f.wireguard->showsTrafficFlag = true;
        f.scriptConnect();
        QVERIFY(f.connect().isSuccess());
        QTRY_COMPARE(f.status(), TunnelStatus::connected);
        // Plays time one second at a time and raises the counter before each tick, so a tick sees
        // the traffic of its own second. One large jump would not show the monitor a steady flow.
        const auto runFor = [&](int seconds, qint64 perSecond) {
            for (int i = 0; i < seconds; ++i) {
                f.wireguard->received += perSecond;
                f.api.clock.advance(1s);
            }
        };
        // Idle, the tunnel is probed and its far side answers.
        runFor(3, 0);
        // Remembers the probes made while idle; the busy stretch that follows must not add to
        // them, since a growing counter already proves the tunnel.
        const int answered = f.wireguard->probes;
        QVERIFY(answered > 0);
        // Traffic flowing: never probed.
        runFor(10, 4000);
        QCOMPARE(f.wireguard->probes, answered);
        QCOMPARE(f.status(), TunnelStatus::connected);

        // Silence: probed, then degraded five seconds in, with the endpoint set again.
        f.wireguard->probeAnswers = false;
        int silentFor = 0;
        // The limit of 20 keeps the loop finite if the state never changes, and the status check
        // after it then fails.
        while (f.status() == TunnelStatus::connected && silentFor < 20) {
            runFor(1, 0);
            ++silentFor;
        }
        QCOMPARE(f.status(), TunnelStatus::degraded);
        // The counted seconds must equal the monitor's own bound, so degrading a second early or
        // late fails just the same.
        QCOMPARE(silentFor, int(TrafficMonitor::lostAfter / 1s));
        QVERIFY(f.wireguard->probes > 0);
        // One refresh for the whole silent stretch, not one for each silent second.
        QCOMPARE(f.wireguard->pathRefreshes, 1);
        // The engine's own report of its tunnel does not hide the silence.
        f.wireguard->emitStatus(TunnelStatus::connected);
        QCOMPARE(f.status(), TunnelStatus::degraded);

        // The far side answers again before the recovery bound: connected, nothing reconnected.
        const int connects = f.wireguard->connects.size();
        f.wireguard->probeAnswers = true;
        // One second of traffic is enough to return to connected.
        runFor(1, 4000);
        QCOMPARE(f.status(), TunnelStatus::connected);
        // Recovery at this stage is a change of state alone; the tunnel that came back is the one
        // that was there before.
        QCOMPARE(f.wireguard->connects.size(), connects);

        // Silent past the bound: reconnected. Its own transport (and the AmneziaWG one on the
        // same engine) fail, so the connection moves on to VLESS.
        f.wireguard->script = {Outcome::fail, Outcome::fail};
        f.wireguard->probeAnswers = false;
        // Runs through both bounds in turn, the silence that marks the tunnel degraded and the
        // further wait before reconnecting, plus one second so that the last tick lies past the
        // limit.
        runFor(int((TrafficMonitor::lostAfter + ConnectionManager::signalRecoveryDelay) / 1s) + 1, 0);
        QTRY_COMPARE(f.status(), TunnelStatus::connected);
        // The wireguard and amneziawg attempts both fail on this engine, which leaves the VLESS
        // profile to carry the connection.
        QCOMPARE(f.wireguard->connects.size(), connects + 2);
        QCOMPARE(f.xray->connects.size(), 1);
        QCOMPARE(f.manager->currentState().protocol, std::optional(VpnProtocol::websocket));
        const QList<TunnelStatus> seen = f.statuses();
        // The test has been degraded twice, so the search starts from the last occurrence:
        // reconnecting has to follow the second silence, not merely appear somewhere in the list.
        const qsizetype degradedAt = seen.lastIndexOf(TunnelStatus::degraded);
        QVERIFY(degradedAt >= 0 && seen.indexOf(TunnelStatus::reconnecting, degradedAt) > degradedAt);
        // Although two transports failed on the way, the state did not pass through failed,
        // because the reconnect as a whole was still running.
        QVERIFY(!seen.contains(TunnelStatus::failed));
    }

    // After a resume or a change of the network path the tunnel is checked at once; a path
    // change also sets the server's endpoint again. Neither touches a connection that is not up.
    void resumeAndPathChangesCheckAtOnce()
    {
        ManagerFixture f;
        f.wireguard->showsTrafficFlag = true;
        // Both calls are made before any connect; the zero counts below show that they do not
        // reach the engine.
        f.manager->checkTunnelNow();
        f.manager->onNetworkPathChanged();
        QCOMPARE(f.wireguard->reads, 0);
        QCOMPARE(f.wireguard->pathRefreshes, 0);
        f.scriptConnect();
        QVERIFY(f.connect().isSuccess());
        QTRY_COMPARE(f.status(), TunnelStatus::connected);
        const int probes = f.wireguard->probes;
        f.manager->checkTunnelNow();
        // The check after a resume probes at once instead of waiting for the next tick, and it
        // leaves the endpoint alone because the network path has not changed.
        QCOMPARE(f.wireguard->probes, probes + 1);
        QCOMPARE(f.wireguard->pathRefreshes, 0);
        // The probe's answer is still new on the counter: that proves the tunnel, no probe needed.
        const int reads = f.wireguard->reads;
        f.connectivity.report({"ethernet"});
        // The path change reads the counter once and finds the earlier probe's answer there, so
        // the probe count stays put while the endpoint is set again.
        QCOMPARE(f.wireguard->reads, reads + 1);
        QCOMPARE(f.wireguard->probes, probes + 1);
        QCOMPARE(f.wireguard->pathRefreshes, 1);
        QCOMPARE(f.status(), TunnelStatus::connected);
    }

    void connectivityLostAndBack()
    {
        ManagerFixture f;
        f.scriptConnect();
        QVERIFY(f.connect().isSuccess());
        QTRY_COMPARE(f.status(), TunnelStatus::connected);
        // A report that the network is present changes nothing while the connection is up.
        f.connectivity.report({"wifi"});
        QCOMPARE(f.status(), TunnelStatus::connected);
        const int connectsBefore = f.wireguard->connects.size();
        // Losing the network is shown at once, but no attempt is made: without a path it could not
        // succeed, and the tunnel stays in place until the network returns.
        f.connectivity.report({"none"});
        QCOMPARE(f.status(), TunnelStatus::reconnecting);
        QCOMPARE(f.wireguard->connects.size(), connectsBefore); // the tunnel is left alone
        f.connectivity.report({"wifi"});
        QTRY_COMPARE(f.status(), TunnelStatus::connected);
        // Exactly one attempt: the first profile succeeds, so no other is needed.
        QCOMPARE(f.wireguard->connects.size(), connectsBefore + 1);
    }

    void unhealthyTransportSwitchesUnlessPinned()
    {
        ManagerFixture f;
        f.scriptConnect();
        QVERIFY(f.connect().isSuccess());
        const TransportHealthStatus unhealthy{false, 5000, 100, 3};
        // The signal is raised by hand, which stands for a failed series of probes without needing
        // a socket that really stops answering.
        emit f.health->healthReported(unhealthy);
        // Switched to the transports after wireguard, best first.
        QTRY_COMPARE(f.manager->activeProfile()->priority, qint64(2));
        // The active profile changes before the connection has settled on it, so the status is
        // awaited separately.
        QTRY_COMPARE(f.status(), TunnelStatus::connected);
        // The engine's own "connected" can land before the profile is applied (the key read).
        QTRY_COMPARE(f.manager->currentState().protocol, std::optional(VpnProtocol::amneziaWg));

        // From the last transport, every profile is tried again, best first.
        QVERIFY(QCoro::waitFor(f.manager->switchToProtocol(VpnProtocol::websocket, false)).isSuccess());
        // The active profile is now priority 3 and nothing lies after it. Looking just at later
        // transports would leave an empty list, so the choice starts again from priority 1.
        emit f.health->healthReported(unhealthy);
        QTRY_COMPARE(f.manager->activeProfile()->priority, qint64(1));

        // Pinned: unhealthy reports change nothing, and no upgrade is attempted.
        QVERIFY(QCoro::waitFor(f.manager->switchToProtocol(VpnProtocol::amneziaWg, true)).isSuccess());
        QCOMPARE(f.manager->currentState().pinnedProtocol, std::optional(VpnProtocol::amneziaWg));
        // An upgrade would move the connection to a better transport on its own, which is just
        // what a pin forbids.
        QVERIFY(!f.multi.upgradePending());
        // Adds up both engines, so an unwanted switch shows whichever engine it would use.
        const int connects = f.wireguard->connects.size() + f.xray->connects.size();
        emit f.health->healthReported(unhealthy);
        QTest::qWait(20);
        QCOMPARE(f.status(), TunnelStatus::connected);
        QCOMPARE(f.wireguard->connects.size() + f.xray->connects.size(), connects);
        // Priority 2 is the pinned amneziawg profile, still active after the unhealthy report.
        QCOMPARE(f.manager->activeProfile()->priority, qint64(2));
    }

    void switchToProtocolErrorsAndPins()
    {
        ManagerFixture f;
        // Nothing is connected, so there is no profile list to choose from and the request is
        // refused.
        const auto none = QCoro::waitFor(f.manager->switchToProtocol(VpnProtocol::wireguard, false));
        QCOMPARE(none.error().code, QString("NO_MULTI_PROFILE"));
        QCOMPARE(none.error().message, QString("El cambio manual de protocolo no está disponible."));

        // A reply with wireguard only.
        f.scriptConnect(R"({"data":{"connection_id":"c","profiles":[{"protocol":"wireguard","priority":1,
            "endpoint":"127.0.0.1:51820","transport":"udp","server_public_key":"SK","client_tunnel_ip":"10.8.0.5",
            "dns":"d","allowed_ips":"a"}]}})");
        QVERIFY(f.connect().isSuccess());
        // Remembers how many states exist: the refused switch below must add none, so the wish to
        // pin a missing protocol leaves no pin behind either.
        const int before = f.states.size();
        const auto missing = QCoro::waitFor(f.manager->switchToProtocol(VpnProtocol::websocket, true));
        LUMORA_COMPARE_ERROR(missing.error(), (AppError{"PROTOCOL_NOT_AVAILABLE", "El protocolo seleccionado no está disponible.",
                                                        Json{{"protocol", "websocket"}}}));
        QCOMPARE(f.states.size(), before);

        // Choosing the protocol already in use is allowed; here it serves to set the pin.
        QVERIFY(QCoro::waitFor(f.manager->switchToProtocol(VpnProtocol::wireguard, true)).isSuccess());
        QCOMPARE(f.manager->currentState().pinnedProtocol, std::optional(VpnProtocol::wireguard));
        // The same choice without pinning releases the earlier pin.
        QVERIFY(QCoro::waitFor(f.manager->switchToProtocol(VpnProtocol::wireguard, false)).isSuccess());
        QCOMPARE(f.manager->currentState().pinnedProtocol, std::nullopt);
        QCOMPARE(f.status(), TunnelStatus::connected);
    }

    void disconnectWhileWaitingOnTheBackend()
    {
        ManagerFixture f;
        f.api.server.enqueue("POST", "/v1/connect", FakeReply::json(200, singleConfigReply));
        FakeReply held = FakeReply::json(200, multiReply);
        // The server accepts the request but keeps the answer back, which freezes the connect
        // between the backend and the first engine call.
        held.held = true;
        f.api.server.enqueue("POST", "/v1/connect/multi-profile", held);
        PendingTask<Result<void>> connecting(f.manager->connect("dev-1", true, "PUB"));
        QTRY_COMPARE(f.api.server.heldReplies(), 1);
        // The order matters: the disconnect finishes while the reply is still held, so the reply
        // arrives at a connect that has already been overtaken.
        f.disconnect();
        f.api.server.releaseHeld();
        QTRY_VERIFY(connecting.done());
        // The late reply is a good one, yet the first connect reports that it was cancelled
        // instead of success.
        QCOMPARE(connecting.result().error().code, QString("CONNECTION_CANCELLED"));
        QTest::qWait(20);
        QCOMPARE(f.manager->currentState(), ConnectionState{});
        // Neither engine was started, so there was no tunnel that had to be taken down again.
        QVERIFY(f.wireguard->connects.isEmpty() && f.xray->connects.isEmpty());
    }

    // A disconnect while the first transport stalls ends the negotiation there: no later
    // transport is started, nothing stays up and the state ends disconnected.
    void disconnectDuringNegotiationStartsNothingMore_data()
    {
        QTest::addColumn<bool>("multiProfile");
        QTest::newRow("three profiles") << true;
        QTest::newRow("single-config chain") << false;
    }
    // Both negotiators have to honour the cancellation, the one working through profiles and the
    // one working through the single-config chain, so the body runs once for each.
    void disconnectDuringNegotiationStartsNothingMore()
    {
        QFETCH(bool, multiProfile);
        ManagerFixture f;
        if (multiProfile)
            f.scriptConnect();
        else
            f.scriptConnect(errorReply("NOT_FOUND"), 404);
        // The first attempt stalls until something ends it. The second entry would be used up just
        // by a further attempt, which the count below rules out.
        f.wireguard->script = {Outcome::hang, Outcome::fail};
        PendingTask<Result<void>> connecting(f.manager->connect("dev-1", false, "PUB"));
        // Waits until the stalled attempt has really begun, so that the disconnect lands in the
        // middle of the negotiation and not before it.
        QTRY_COMPARE(f.wireguard->connects.size(), 1);
        f.api.server.enqueue("POST", "/v1/disconnect", FakeReply::json(200, R"({"data":{}})"));
        f.disconnect(); // releases the stalled attempt
        QTRY_VERIFY(connecting.done());
        QCOMPARE(connecting.result().error().code, QString("CONNECTION_CANCELLED"));
        QTest::qWait(50);
        // Still one connect: the released attempt did not make the negotiator move on to the next
        // transport.
        QCOMPARE(f.wireguard->connects.size(), 1);
        QVERIFY(f.xray->connects.isEmpty());
        QCOMPARE(f.manager->currentState(), ConnectionState{});
        // Checks the engine itself and not just the state, since a tunnel left running behind a
        // disconnected state would go unnoticed.
        QCOMPARE(f.wireguard->status, TunnelStatus::disconnected);
        QVERIFY(!f.health->isMonitoring());
        // A leftover timer could poll, retry or upgrade after the user has left.
        QCOMPARE(f.api.clock.pendingTimers(), 0);
    }

    // The same for a kill-switch reconnect: it starts no further transport, does not bring the
    // state back to connected and restarts no health checks after the user disconnected.
    void disconnectDuringReconnectStartsNothingMore()
    {
        ManagerFixture f;
        f.scriptConnect();
        QVERIFY(f.connect(true).isSuccess());
        QTRY_COMPARE(f.status(), TunnelStatus::connected);
        // The scripts are set after the first connect has succeeded, so they apply to the
        // reconnect: its first attempt stalls, and a second would fail.
        f.wireguard->script = {Outcome::hang, Outcome::fail};
        // Counts are taken relative to this point, because the initial connect is already
        // included.
        const int wireguardConnects = f.wireguard->connects.size();
        f.wireguard->emitStatus(TunnelStatus::disconnected);
        QTRY_COMPARE(f.wireguard->connects.size(), wireguardConnects + 1); // hangs
        f.api.server.enqueue("POST", "/v1/disconnect", FakeReply::json(200, R"({"data":{}})"));
        f.disconnect();
        QTest::qWait(50);
        QCOMPARE(f.wireguard->connects.size(), wireguardConnects + 1);
        // VLESS would be the last step of the pass; reaching it would mean that the reconnect
        // outlived the disconnect.
        QVERIFY(f.xray->connects.isEmpty());
        QCOMPARE(f.manager->currentState(), ConnectionState{});
        QVERIFY(!f.health->isMonitoring());
        QCOMPARE(f.api.clock.pendingTimers(), 0);
    }

    // A second connect while the first is still trying the VLESS core: the first is cancelled
    // and takes its core down, the second brings up one tunnel.
    void racingConnectsLeaveOneTunnel()
    {
        ManagerFixture f;
        f.scriptConnect();
        // The first connect uses up the two failures and then stalls on xray. The third entry is
        // left for the second connect, whose wireguard attempt therefore succeeds.
        f.wireguard->script = {Outcome::fail, Outcome::fail, Outcome::succeed};
        f.xray->script = {Outcome::hang};
        PendingTask<Result<void>> first(f.manager->connect("dev-1", false, "PUB"));
        // Ensures that the first connect is waiting inside the VLESS attempt before the second one
        // starts.
        QTRY_COMPARE(f.xray->connects.size(), 1);
        // The first connect has used up its replies, so the second needs a set of its own.
        f.scriptConnect();
        PendingTask<Result<void>> second(f.manager->connect("dev-1", false, "PUB"));
        QTRY_VERIFY(first.done() && second.done());
        QCOMPARE(first.result().error().code, QString("CONNECTION_CANCELLED"));
        QVERIFY(second.result().isSuccess());
        QTest::qWait(50);
        // The second connect succeeded on its first transport and did not reach xray, so the
        // single attempt there belongs to the cancelled one.
        QCOMPARE(f.xray->connects.size(), 1);
        QCOMPARE(f.xray->status, TunnelStatus::disconnected); // no stray core
        QCOMPARE(f.wireguard->status, TunnelStatus::connected);
        QCOMPARE(f.status(), TunnelStatus::connected);
        QCOMPARE(f.manager->currentState().protocol, std::optional(VpnProtocol::wireguard));
    }

    // Connected over VLESS, the upgrade loop tries WireGuard and AmneziaWG 15 minutes later and
    // both fail at once: the connection stays as it was, with or without the kill switch, and
    // the trial engine's traffic samples never reach the state.
    void failedUpgradeLeavesTheVlessConnection_data()
    {
        QTest::addColumn<bool>("killSwitch");
        QTest::newRow("kill switch off") << false;
        QTest::newRow("kill switch on") << true;
    }
    void failedUpgradeLeavesTheVlessConnection()
    {
        QFETCH(bool, killSwitch);
        ManagerFixture f;
        f.scriptConnect();
        // These two failures push the initial connection onto VLESS, the one profile that still
        // works. The same pair is scripted again below, this time for the upgrade's attempts.
        f.wireguard->script = {Outcome::fail, Outcome::fail};
        QVERIFY(f.connect(killSwitch).isSuccess());
        QCOMPARE(f.manager->currentState().protocol, std::optional(VpnProtocol::websocket));
        f.quietHealthChecks();
        const qsizetype before = f.states.size();
        f.wireguard->script = {Outcome::fail, Outcome::fail};
        f.api.clock.advance(MultiTransportNegotiator::firstUpgradeInterval);
        // Two from the initial connect and two from the upgrade, which tried wireguard and
        // amneziawg.
        QTRY_COMPARE(f.wireguard->connects.size(), 4);
        QTRY_VERIFY(f.multi.upgradePending()); // backed off, waiting for the next try
        // This engine does not carry the connection, so its sample must not appear as the traffic
        // of the VLESS tunnel.
        emit f.wireguard->statsSampled(ByteStats{5, 6, milliseconds(7)});
        QTest::qWait(50);
        // Covers each state signalled since the upgrade began, so even a brief flicker to
        // connecting or reconnecting would be caught.
        for (const ConnectionState& s : f.states.mid(before))
            QCOMPARE(s.status, TunnelStatus::connected);
        QCOMPARE(f.status(), TunnelStatus::connected);
        QCOMPARE(f.manager->currentState().protocol, std::optional(VpnProtocol::websocket));
        QCOMPARE(f.manager->currentState().stats, std::nullopt);
        QCOMPARE(f.xray->connects.size(), 1);
        // The upgrade ran beside the live tunnel: xray was neither restarted nor taken down at any
        // moment.
        QCOMPARE(f.xray->disconnects, 0);
        QCOMPARE(f.xray->status, TunnelStatus::connected);
    }

    // Connected over AmneziaWG, a failed upgrade to WireGuard runs on the same engine and takes
    // its tunnel down: the state says so instead of showing a connection that is gone.
    void failedUpgradeOnTheSharedEngineIsADrop()
    {
        ManagerFixture f;
        f.scriptConnect();
        // Wireguard fails and amneziawg succeeds, so the connection lives on the very engine that
        // the upgrade to wireguard will use.
        f.wireguard->script = {Outcome::fail, Outcome::succeed};
        QVERIFY(f.connect().isSuccess());
        QCOMPARE(f.manager->currentState().protocol, std::optional(VpnProtocol::amneziaWg));
        f.quietHealthChecks();
        const qsizetype before = f.states.size();
        // The single failure is for the upgrade attempt. Trying it replaces the amneziawg tunnel,
        // so nothing is left to fall back on.
        f.wireguard->script = {Outcome::fail};
        f.api.clock.advance(MultiTransportNegotiator::firstUpgradeInterval);
        QTRY_COMPARE(f.status(), TunnelStatus::disconnected);
        // The trial's own events never showed: no "connecting" or "failed" on the way.
        QList<TunnelStatus> seen;
        for (const ConnectionState& s : f.states.mid(before))
            seen << s.status;
        // Exactly one state since the trial began, which hides the trial's own steps but not its
        // effect on the connection.
        QCOMPARE(seen, QList{TunnelStatus::disconnected});
        // With the connection gone there is nothing to upgrade, so no further attempt is
        // scheduled.
        QVERIFY(!f.multi.upgradePending());
    }

    // A successful upgrade moves the connection and takes the replaced core down.
    void upgradeTakesTheReplacedTransportDown()
    {
        ManagerFixture f;
        f.scriptConnect();
        // Forces the connection onto VLESS. The script is empty again afterwards, so the upgrade
        // attempt on wireguard succeeds.
        f.wireguard->script = {Outcome::fail, Outcome::fail};
        QVERIFY(f.connect().isSuccess());
        f.quietHealthChecks();
        f.api.clock.advance(MultiTransportNegotiator::firstUpgradeInterval);
        QTRY_COMPARE(f.manager->currentState().protocol, std::optional(VpnProtocol::wireguard));
        // The old core is taken down after the new transport has been taken into use, so its end
        // is awaited separately.
        QTRY_COMPARE(f.xray->status, TunnelStatus::disconnected);
        QCOMPARE(f.status(), TunnelStatus::connected);
        // The core's own teardown is not a drop of the connection.
        QTest::qWait(20);
        QCOMPARE(f.status(), TunnelStatus::connected);
    }

    // A disconnect during "Cambiando de protocolo..." leaves nothing up and the state disconnected.
    void protocolSwitchOvertakenByDisconnect()
    {
        ManagerFixture f;
        f.scriptConnect();
        QVERIFY(f.connect().isSuccess());
        // The initial connection runs on wireguard, so this stall hits just the switch to VLESS.
        f.xray->script = {Outcome::hang};
        PendingTask<Result<void>> switching(f.manager->switchToProtocol(VpnProtocol::websocket, true));
        QTRY_COMPARE(f.xray->connects.size(), 1);
        // While the switch is under way the state does not claim to be connected.
        QCOMPARE(f.status(), TunnelStatus::reconnecting);
        f.api.server.enqueue("POST", "/v1/disconnect", FakeReply::json(200, R"({"data":{}})"));
        f.disconnect();
        QTRY_VERIFY(switching.done());
        QCOMPARE(switching.result().error().code, QString("CONNECTION_CANCELLED"));
        QTest::qWait(50);
        // The switch asked for a pin; a default state shows that the overtaken request left none.
        QCOMPARE(f.manager->currentState(), ConnectionState{});
        QCOMPARE(f.xray->status, TunnelStatus::disconnected);
        // The old tunnel must be gone as well, not just the one that was being started.
        QCOMPARE(f.wireguard->status, TunnelStatus::disconnected);
        QVERIFY(!f.health->isMonitoring());
        QCOMPARE(f.api.clock.pendingTimers(), 0);
    }

    // Turning the kill switch off while the hold waits for its next retry ends the hold as
    // failed with the error it was holding against; no retry follows.
    void killSwitchOffDuringAHoldFails()
    {
        ManagerFixture f;
        f.scriptConnect();
        QVERIFY(f.connect(true).isSuccess());
        // One failed pass over the three profiles, enough to bring the manager into the hold.
        f.wireguard->script = {Outcome::fail, Outcome::fail};
        f.xray->script = {Outcome::fail};
        f.wireguard->emitStatus(TunnelStatus::disconnected);
        QTRY_COMPARE(f.manager->currentState().negotiationMessage, std::optional<QString>("Conexión protegida: reintentando..."));
        const int connects = f.wireguard->connects.size() + f.xray->connects.size();
        // The state is checked straight after this call, so the hold has to end within it and not
        // at the next retry.
        f.manager->setKillSwitchEnabled(false);
        QCOMPARE(f.status(), TunnelStatus::failed);
        QCOMPARE(f.manager->currentState().error->code, QString("ALL_TRANSPORTS_FAILED"));
        // Twice the delay would have fired a retry that was still scheduled.
        f.api.clock.advance(ConnectionManager::killSwitchRetryDelay * 2);
        QTest::qWait(20);
        QCOMPARE(f.wireguard->connects.size() + f.xray->connects.size(), connects);
        QCOMPARE(f.status(), TunnelStatus::failed);
    }

    // A connect while a protected hold waits: the hold's retry, health checks and upgrade loop
    // of the old connection are gone; only the new connection's machinery runs.
    void connectDuringAHoldClearsTheRecovery()
    {
        ManagerFixture f;
        f.scriptConnect();
        QVERIFY(f.connect(true).isSuccess());
        f.wireguard->script = {Outcome::fail, Outcome::fail};
        f.xray->script = {Outcome::fail};
        f.wireguard->emitStatus(TunnelStatus::disconnected);
        QTRY_COMPARE(f.manager->currentState().negotiationMessage, std::optional<QString>("Conexión protegida: reintentando..."));
        f.scriptConnect();
        // Two new failures steer the new connection to VLESS. The failure scripted for xray was
        // used up by the pass that led to the hold, so this time it succeeds.
        f.wireguard->script = {Outcome::fail, Outcome::fail};
        QVERIFY(f.connect(false).isSuccess()); // lands on VLESS
        const int wireguardConnects = f.wireguard->connects.size();
        // The old hold's retry would have come due within this time, and it would show as an extra
        // wireguard connect.
        f.api.clock.advance(ConnectionManager::killSwitchRetryDelay * 2);
        QTest::qWait(20);
        QCOMPARE(f.wireguard->connects.size(), wireguardConnects); // no retry of the old hold
        QCOMPARE(f.status(), TunnelStatus::connected);
        QCOMPARE(f.manager->currentState().protocol, std::optional(VpnProtocol::websocket));
    }

    // Every way a live connection is lost while the user wants it. Kill switch on: the protected
    // hold (block kept, old transports down, a retry every 5 s until the server is back); off:
    // the lost state, with nothing left up and nothing retrying.
    void lossTakesTheRecoveryPath_data()
    {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<bool>("killSwitch");
        QTest::addColumn<TunnelStatus>("shownWhenOff");
        // Two kinds of loss end as disconnected and two as failed. In the failed ones the manager
        // itself goes through the transports and finds none; in the others the tunnel simply went
        // away.
        const QList<std::pair<QString, TunnelStatus>> losses{{"engine drop", TunnelStatus::disconnected},
                                                              {"failed health switch", TunnelStatus::failed},
                                                              {"failed upgrade on the shared engine", TunnelStatus::disconnected},
                                                              {"network back to a dead tunnel", TunnelStatus::failed}};
        // Each of the four losses is run with the kill switch off and on, which gives eight rows.
        for (const auto& [loss, shown] : losses) {
            QTest::newRow(qPrintable(loss + ", kill switch off")) << loss << false << shown;
            QTest::newRow(qPrintable(loss + ", kill switch on")) << loss << true << shown;
        }
    }
    void lossTakesTheRecoveryPath()
    {
        QFETCH(QString, loss);
        QFETCH(bool, killSwitch);
        QFETCH(TunnelStatus, shownWhenOff);
        ManagerFixture f;
        test::RecordingKillSwitch block;
        KillSwitchGuard guard(block, *f.manager, QStringLiteral("127.0.0.1"), 443);
        // The guard is set before connecting, so its block follows the connection from the start,
        // and the same value goes to the manager's connect below.
        guard.setEnabled(killSwitch);
        // Routes the manager's list of servers through the guard, so a transport's server can be
        // let through the block.
        f.manager->setTransportGate([&guard](QList<KillSwitchEndpoint> servers) { return guard.allowTransports(servers); });
        f.scriptConnect();
        if (loss == "failed upgrade on the shared engine")
            f.wireguard->script = {Outcome::fail, Outcome::succeed}; // AmneziaWG carries it
        QVERIFY(f.connect(killSwitch).isSuccess());
        QTRY_COMPARE(f.status(), TunnelStatus::connected);
        f.quietHealthChecks();
        // One pass uses two entries here and one on xray. The spare ones make sure that a further
        // attempt cannot succeed by running into an empty script.
        const auto everythingFails = [&] {
            f.wireguard->script = std::deque<Outcome>(8, Outcome::fail);
            f.xray->script = std::deque<Outcome>(4, Outcome::fail);
        };
        // Set after the connection is up, so the failures hit the recovery and not the initial
        // connect.
        everythingFails();
        // Marks where the loss begins; the check at the end looks at the states from here on.
        const qsizetype lostAt = f.states.size();
        if (loss == "engine drop") {
            f.wireguard->emitStatus(TunnelStatus::disconnected);
        } else if (loss == "failed health switch") {
            emit f.health->healthReported(TransportHealthStatus{false, 5000, 100, 3});
        } else if (loss == "failed upgrade on the shared engine") {
            f.api.clock.advance(MultiTransportNegotiator::firstUpgradeInterval);
        } else {
            f.connectivity.report({"none"});
            f.connectivity.report({"wifi"});
        }
        if (!killSwitch) {
            QTRY_COMPARE(f.status(), shownWhenOff);
            QTest::qWait(20);
            // Counted after the state has settled, because some losses include a failed pass of
            // their own before they are shown.
            const int attempts = f.wireguard->connects.size() + f.xray->connects.size();
            // Three retry delays are enough for a wrongly started hold to show itself.
            f.api.clock.advance(ConnectionManager::killSwitchRetryDelay * 3);
            QTest::qWait(20);
            QCOMPARE(f.status(), shownWhenOff);
            QCOMPARE(f.wireguard->connects.size() + f.xray->connects.size(), attempts); // nothing retries
            // Both engines have to be down: a lost connection without the kill switch must not
            // leave a tunnel running that the state no longer mentions.
            QCOMPARE(f.wireguard->status, TunnelStatus::disconnected);
            QCOMPARE(f.xray->status, TunnelStatus::disconnected);
            // With the switch off, no block may stay behind and cut the user off from the network.
            QVERIFY(!block.block);
            return;
        }
        const QString retrying = QStringLiteral("Conexión protegida: reintentando...");
        QTRY_COMPARE(f.manager->currentState().negotiationMessage, std::optional(retrying));
        QCOMPARE(f.status(), TunnelStatus::reconnecting);
        // The phase tells the waiting hold apart from a running reconnect; both show the status
        // reconnecting.
        QCOMPARE(f.manager->phase(), ConnectionPhase::holding);
        QTRY_COMPARE(f.wireguard->status, TunnelStatus::disconnected);
        QCOMPARE(f.xray->status, TunnelStatus::disconnected);
        // The block stays while no tunnel is up, since this is the time when traffic would
        // otherwise leave unprotected.
        QVERIFY(block.block.has_value());
        // The nearest timer is exactly one retry delay away, so no leftover poll or upgrade of the
        // lost connection comes before it.
        QCOMPARE(f.api.clock.nextDueIn(), std::optional(ConnectionManager::killSwitchRetryDelay));

        // Still down 5 s later: one more negotiation, then the hold again.
        const int held = f.wireguard->connects.size() + f.xray->connects.size();
        // Refills the scripts, so that the coming retry is certain to fail on all three
        // transports.
        everythingFails();
        f.api.clock.advance(ConnectionManager::killSwitchRetryDelay);
        // One retry is one full pass: wireguard, amneziawg and VLESS, one attempt each.
        QTRY_COMPARE(f.wireguard->connects.size() + f.xray->connects.size(), held + 3);
        QTRY_COMPARE(f.manager->phase(), ConnectionPhase::holding);
        QCOMPARE(f.api.clock.nextDueIn(), std::optional(ConnectionManager::killSwitchRetryDelay));

        // The server is back: the next retry connects, with no press.
        f.wireguard->script.clear();
        // With both scripts empty the engines connect again, which plays the server coming back.
        f.xray->script.clear();
        f.api.clock.advance(ConnectionManager::killSwitchRetryDelay);
        QTRY_COMPARE(f.status(), TunnelStatus::connected);
        QCOMPARE(f.manager->currentState().protocol, std::optional(VpnProtocol::wireguard));
        // Coming back does not lift the block, because the kill switch protects a live connection
        // too.
        QVERIFY(block.block.has_value());
        // From the loss to the recovery the user must not see the connection as given up, not even
        // for one state between two retries.
        for (const ConnectionState& s : f.states.mid(lostAt))
            QVERIFY2(s.status != TunnelStatus::failed && s.status != TunnelStatus::disconnected,
                     qPrintable(tunnelStatusText(s.status)));
    }

    // A multi-profile connect that failed, then a legacy one: reconnects follow the legacy
    // chain on the one engine, and its failed steps' teardowns start no further reconnects.
    void legacyConnectForgetsEarlierProfiles()
    {
        ManagerFixture f;
        f.scriptConnect();
        // All three profiles fail, so this connect leaves behind a profile list that the next
        // connection must not reuse.
        f.wireguard->script = {Outcome::fail, Outcome::fail};
        f.xray->script = {Outcome::fail};
        QCOMPARE(f.connect(true).error().code, QString("ALL_TRANSPORTS_FAILED"));
        // The multi-profile request now answers 404, so this connection comes from the
        // single-config reply.
        f.scriptConnect(errorReply("NOT_FOUND"), 404);
        QVERIFY(f.connect(true).isSuccess());
        QVERIFY(f.manager->currentState().availableProfiles.isEmpty());
        const int xrayConnects = f.xray->connects.size();
        const int wireguardConnects = f.wireguard->connects.size();
        // Cached protocol (wireguard) fails, then amneziaWg fails, then websocket comes up.
        f.wireguard->script = {Outcome::fail, Outcome::fail, Outcome::succeed};
        // A drop with the kill switch on starts the reconnect, which has to walk through the
        // legacy chain and not the three profiles of the failed connect.
        f.wireguard->emitStatus(TunnelStatus::disconnected);
        QTRY_COMPARE(f.status(), TunnelStatus::connected);
        // Gives the teardowns of the two failed steps time to start a second reconnect if they
        // were taken for drops. The exact count below would then be higher.
        QTest::qWait(50);
        QCOMPARE(f.wireguard->connects.size(), wireguardConnects + 3);
        // Even the websocket step did not reach xray. A reconnect that used the old profiles would
        // have started it there.
        QCOMPARE(f.xray->connects.size(), xrayConnects);
        // Takes just the last three entries, since the earlier connects have added their own
        // protocols to the list.
        QCOMPARE(f.wireguard->protocolsSet.mid(f.wireguard->protocolsSet.size() - 3),
                 (QList{VpnProtocol::wireguard, VpnProtocol::amneziaWg, VpnProtocol::websocket}));
        QCOMPARE(f.status(), TunnelStatus::connected);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestConnectionManager)
#include "tst_connection_manager.moc"
