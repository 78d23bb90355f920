// "Connected" only while traffic crosses, against a real wireguard-go server in network
// namespaces: the connection manager over the WireGuard engine and the in-process tunnel (this
// process enters the lab's client namespace), the backend a scripted HTTPS server on that
// namespace's loopback. The manager's clock is virtual and paced with real time, so the bounds
// are read in its time. Needs root, the TUN device and the WireGuard tools; otherwise it skips.
#include "api_client_fixture.h"
#include "core/platform/key_value_store.h"
#include "core/platform/keychain_secure_key_storage.h"
#include "core/platform/wireguard/in_process_tunnel_plugin.h"
#include "core/tunnel/default_tunnel_engine_resolver.h"
#include "core/tunnel/engines/wireguard_engine.h"
#include "entered_namespace.h"
#include "fake_connectivity.h"
#include "features/connection/data/config_cache.h"
#include "features/connection/data/connection_repository_impl.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/domain/connection_negotiator.h"
#include "features/connection/domain/multi_transport_negotiator.h"
#include "features/connection/domain/transport_health_monitor.h"
#include "pending_task.h"
#include "signed_in_auth_repository.h"
#include "test_compare.h"
#include "test_program.h"
#include "wireguard_lab.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace lumora;
using namespace std::chrono_literals;

namespace {
constexpr quint16 signalDeadPort = 51899;
constexpr quint16 signalSecondPort = 51821;

// The single-config reply that comes first; the multi-profile one is what connects.
const QByteArray signalLegacyReply = R"({"data":{
  "server":{"name":"Lab","country":"ES","ip":"192.168.231.1","port":51820,"public_key":"SK"},
  "client":{"tunnel_ip":"10.99.0.2/32","dns":"10.99.0.1","allowed_ips":"0.0.0.0/0"},
  "connection_id":"c-lab"}})";

QByteArray signalProfile(int priority, quint16 port, const QString& serverKey)
{
    return QStringLiteral(R"({"protocol":"wireguard","priority":%1,"endpoint":"192.168.231.1:%2","transport":"udp",
      "server_public_key":"%3","client_tunnel_ip":"10.99.0.2/32","dns":"10.99.0.1","allowed_ips":"0.0.0.0/0"})")
        .arg(priority)
        .arg(port)
        .arg(serverKey)
        .toUtf8();
}

// Health probes of the server's port 443 stay out of the way: none is due within a test.
QByteArray signalReply(const QList<QByteArray>& profiles)
{
    return R"({"data":{"connection_id":"c-lab","server_name":"Lab","server_country":"ES",
      "health_check":{"interval_seconds":900,"timeout_seconds":5,"fail_threshold":3},"profiles":[)"
        + profiles.join(',') + "]}}";
}

// The manager and its parts over the real WireGuard engine, in the lab's client namespace.
struct SignalRig {
    test::WireGuardLab& lab;
    test::ApiClientFixture api;
    QTemporaryDir dir;
    KeyValueStore store;
    KeychainSecureKeyStorage keys{api.storage};
    ConnectionRepositoryImpl repository{api.client, keys};
    test::SignedInAuthRepository auth;
    SystemClock realClock;
    ProcessRunner runner;
    std::shared_ptr<WireGuardEngine> wireguard;
    std::unique_ptr<DefaultTunnelEngineResolver> resolver;
    std::unique_ptr<ConfigCache> cache;
    std::unique_ptr<ConnectionNegotiator> negotiator;
    std::unique_ptr<MultiTransportNegotiator> multi;
    TransportHealthMonitor health{api.clock};
    test::FakeConnectivity connectivity;
    std::unique_ptr<ConnectionManager> manager;
    QList<TunnelStatus> seen;

    explicit SignalRig(test::WireGuardLab& l) : lab(l)
    {
        store.init(dir.path());
        store.openStore("config_cache", KeyValueStore::ValueType::string);
        // An interface name of its own: wireguard-go's control socket is one per name, machine-wide.
        auto plugin = std::make_shared<InProcessTunnelPlugin>(
            realClock, runner,
            LinuxWireGuardTunnel::Options{.interfaceName = QStringLiteral("lmsig%1").arg(::getpid() % 100000),
                                          .runDirectory = dir.filePath("run"),
                                          .dns = {.resolvConf = lab.resolvConfPath()}});
        wireguard = std::make_shared<WireGuardEngine>(plugin, realClock);
        resolver = std::make_unique<DefaultTunnelEngineResolver>(
            [this](VpnProtocol) -> std::shared_ptr<TunnelEngine> { return wireguard; });
        resolver->resolve(VpnProtocol::wireguard);
        cache = std::make_unique<ConfigCache>(store, api.clock);
        negotiator = std::make_unique<ConnectionNegotiator>(*wireguard, *cache, api.clock);
        multi = std::make_unique<MultiTransportNegotiator>(*resolver, keys, api.clock);
        manager = std::make_unique<ConnectionManager>(auth, repository, *resolver, health, keys, *multi, *negotiator,
                                                      connectivity, api.clock);
        QObject::connect(manager.get(), &ConnectionManager::stateChanged,
                         [this](const ConnectionState& s) { seen << s.status; });
    }
    ~SignalRig()
    {
        manager->setAutoUpgradeTransport(false);
        api.server.enqueue("POST", "/v1/disconnect", test::FakeReply::json(200, R"({"data":{}})"));
        test::PendingTask<bool> down([](ConnectionManager& m) -> QCoro::Task<bool> {
            co_await m.disconnect();
            co_return true;
        }(*manager));
        paceUntil([&] { return down.done(); }, 20s);
    }

    TunnelStatus status() const { return manager->currentState().status; }

    // Moves the manager's clock with real time, a tenth of a second at a time, until `done` or
    // until `limit` of its time has passed; how much of its time that took, or none at the limit.
    std::optional<milliseconds> paceUntil(const std::function<bool()>& done, milliseconds limit)
    {
        const QDateTime start = api.clock.now();
        while (!done()) {
            const milliseconds passed(start.msecsTo(api.clock.now()));
            if (passed >= limit)
                return std::nullopt;
            QTest::qWait(100);
            api.clock.advance(100ms);
        }
        return milliseconds(start.msecsTo(api.clock.now()));
    }

    bool connect(const QByteArray& reply)
    {
        test::PendingTask<Result<void>> stored(keys.write("wg_private_key", lab.clientConfig().privateKey));
        if (!paceUntil([&] { return stored.done(); }, 5s))
            return false;
        api.server.enqueue("POST", "/v1/connect", test::FakeReply::json(200, signalLegacyReply));
        api.server.enqueue("POST", "/v1/connect/multi-profile", test::FakeReply::json(200, reply));
        test::PendingTask<Result<void>> connecting(manager->connect("dev-1", false, "PUB"));
        return paceUntil([&] { return connecting.done(); }, 60s) && connecting.result().isSuccess()
            && status() == TunnelStatus::connected;
    }
};
} // namespace

class TestConnectionSignal : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (const QString why = test::WireGuardLab::missingFacility(); !why.isEmpty())
            QSKIP(qPrintable("needs root, the TUN device and the WireGuard tools: " + why));
    }

    // The server's port goes silent, the host still up: the connection leaves "connected" for the
    // degraded state within ten seconds; the port back, traffic crosses again within ten
    // seconds, without a press and without a reconnect.
    void silentServerPortIsShownAndRecovered()
    {
        test::WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        test::EnteredNamespace inside(lab.clientNamespace());
        QVERIFY(inside.entered());
        SignalRig rig(lab);
        QVERIFY(rig.connect(signalReply({signalProfile(1, test::WireGuardLab::serverPort, lab.clientConfig().serverPublicKey)})));
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        // Idle and healthy: it stays connected.
        QVERIFY(!rig.paceUntil([&] { return rig.status() != TunnelStatus::connected; }, 8s));

        QVERIFY(lab.silenceServerPort(true));
        const auto toDegraded = rig.paceUntil([&] { return rig.status() == TunnelStatus::degraded; }, 10s);
        QVERIFY2(toDegraded, qPrintable("still " + tunnelStatusName(rig.status())));
        qInfo() << "degraded after" << toDegraded->count() << "ms of silence";
        QCOMPARE(lab.fetch(), QByteArray());

        const qsizetype before = rig.seen.size();
        QVERIFY(lab.silenceServerPort(false));
        const auto toConnected = rig.paceUntil([&] { return rig.status() == TunnelStatus::connected; }, 10s);
        QVERIFY2(toConnected, qPrintable("still " + tunnelStatusName(rig.status())));
        qInfo() << "connected again" << toConnected->count() << "ms after the port came back";
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        const QList<TunnelStatus> after = rig.seen.mid(before);
        QVERIFY(!after.contains(TunnelStatus::reconnecting) && !after.contains(TunnelStatus::failed));
    }

    // Dead past the recovery bound, the connection is negotiated again: the server's silent port
    // and a dead one fail, and it lands on the path that carries traffic.
    void fallbackLandsOnlyOnATransportThatCarriesTraffic()
    {
        test::WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.openSecondPath(signalSecondPort));
        test::EnteredNamespace inside(lab.clientNamespace());
        QVERIFY(inside.entered());
        SignalRig rig(lab);
        rig.manager->setAutoUpgradeTransport(false);
        const QString key = lab.clientConfig().serverPublicKey;
        QVERIFY(rig.connect(signalReply({signalProfile(1, test::WireGuardLab::serverPort, key),
                                         signalProfile(2, signalDeadPort, key),
                                         signalProfile(3, signalSecondPort, key)})));
        QCOMPARE(rig.manager->activeProfile()->port(), std::optional<int>(test::WireGuardLab::serverPort));
        // Idle for a while: its probes are answered.
        QVERIFY(!rig.paceUntil([&] { return rig.status() != TunnelStatus::connected; }, 4s));

        QVERIFY(lab.silenceServerPort(true));
        QVERIFY(rig.paceUntil([&] { return rig.status() == TunnelStatus::degraded; }, 10s));
        const auto recovered = rig.paceUntil(
            [&] { return rig.status() == TunnelStatus::connected || rig.status() == TunnelStatus::failed; }, 60s);
        QVERIFY2(recovered, qPrintable("still " + tunnelStatusName(rig.status())));
        QCOMPARE(tunnelStatusName(rig.status()), tunnelStatusName(TunnelStatus::connected));
        QCOMPARE(rig.manager->activeProfile()->port(), std::optional<int>(signalSecondPort));
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        // And it stays connected: traffic crosses the path it landed on.
        QVERIFY(!rig.paceUntil([&] { return rig.status() != TunnelStatus::connected; }, 8s));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestConnectionSignal)
#include "tst_connection_signal.moc"
