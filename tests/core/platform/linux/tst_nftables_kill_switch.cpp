// The kill switch as a root process runs it, in the client namespace of a real WireGuard lab
// (the test process enters it; nft and ip follow): with the tunnel down nothing gets out but
// what the block lets through, the tunnel carries traffic when up, and release leaves the
// firewall as it was. Needs root, the TUN device, the WireGuard tools and nft; otherwise it
// says why it skips.
#include "core/platform/linux/nftables_kill_switch.h"
#include "core/platform/wireguard/in_process_tunnel_plugin.h"
#include "core/tunnel/engines/wireguard_engine.h"
#include "engine_tasks.h"
#include "entered_namespace.h"
#include "pending_task.h"
#include "test_compare.h"
#include "test_program.h"
#include "wireguard_lab.h"

#include <QtTest>

using namespace lumora;
using test::EnteredNamespace;
using test::disconnected;
using test::PendingTask;
using test::WireGuardLab;

namespace {
// Stand-ins outside the tunnel: the backend and a printer on the LAN, a web site beyond it.
const QString lanHost = QStringLiteral("192.168.231.1");
constexpr quint16 backendPort = 8443;
constexpr quint16 printerPort = 8081;
const QString internetHost = QStringLiteral("198.51.100.80");
constexpr quint16 webPort = 8080;
constexpr int curlRefused = 7;

template <typename T>
T finish(QCoro::Task<T> task)
{
    PendingTask<T> pending(std::move(task));
    if (!QTest::qWaitFor([&] { return pending.done(); }, 15000))
        return T{};
    return pending.result();
}

QByteArray nftList(const QStringList& what)
{
    QByteArray out;
    WireGuardLab::run(QStringList{"nft", "list"} + what, &out);
    return out;
}

KillSwitchPolicy labPolicy(bool lan)
{
    return KillSwitchPolicy{.endpoints = {{KillSwitchEndpoint::Protocol::udp, lanHost, 51820},
                                          {KillSwitchEndpoint::Protocol::tcp, lanHost, backendPort}},
                            .allowLocalNetwork = lan};
}

// A name query over UDP to the LAN's resolver, bypassing the tunnel's resolv.conf; true when
// an answer came back.
bool lanResolverAnswers(const WireGuardLab& lab)
{
    const QString query = R"(import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(2)
q = b'\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x04page\x06lumora\x04test\x00\x00\x01\x00\x01'
try:
    s.sendto(q, ('192.168.231.1', 53))
    s.recvfrom(512)
except OSError as e:
    print(type(e).__name__)
    sys.exit(1)
)";
    return lab.inClient({"python3", "-c", query});
}
} // namespace

class TestNftablesKillSwitch : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (QString why = WireGuardLab::missingFacility(); !why.isEmpty())
            LUMORA_SKIP_MISSING("needs root, the TUN device, the WireGuard tools and nft: " + why);
        if (QString why = NftablesKillSwitch::missingFacility(); !why.isEmpty())
            LUMORA_SKIP_MISSING(why);
    }

    // The done-when: while the switch holds and the tunnel is down, no connection and no name
    // query gets out (refused at once, not left hanging), the backend stays reachable, the
    // tunnel comes back up through the block and carries traffic, and release restores
    // everything, someone else's table untouched.
    void blocksEverythingButTheTunnelAndTheBackend()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.serveOutside(lanHost, backendPort));
        QVERIFY(lab.serveOutside(lanHost, printerPort));
        QVERIFY(lab.serveOutside(lanHost, 53));
        QVERIFY(lab.serveOutside(internetHost, webPort));
        EnteredNamespace inside(lab.clientNamespace());
        QVERIFY(inside.entered());

        // Someone else's table, with a rule, is the same afterwards.
        const QString other = QString("lmother%1").arg(getpid() % 100000);
        QVERIFY(lab.inClient({"nft", "add", "table", "inet", other}));
        QVERIFY(lab.inClient({"nft", "add", "chain", "inet", other, "probe"}));
        QVERIFY(lab.inClient({"nft", "add", "rule", "inet", other, "probe", "tcp", "dport", "9", "counter", "accept"}));
        const QByteArray otherBefore = nftList({"table", "inet", other});
        QVERIFY(otherBefore.contains("tcp dport 9 counter"));
        QCOMPARE(lab.fetchOutside(internetHost, webPort), 0);
        QVERIFY(lanResolverAnswers(lab));

        SystemClock clock;
        ProcessRunner runner;
        NftablesKillSwitch killSwitch(runner);
        QVERIFY(!finish(killSwitch.isEngaged()));
        auto plugin = std::make_shared<InProcessTunnelPlugin>(
            clock, runner, LinuxWireGuardTunnel::Options{.dns = {.resolvConf = lab.resolvConfPath()}});
        WireGuardEngine engine(plugin, clock);
        TunnelConfig config = lab.clientConfig();
        config.dns = WireGuardLab::tunnelDns();

        // Blocked from before the tunnel is tried: the handshake still gets through.
        const Result<void> engaged = finish(killSwitch.engage(labPolicy(false)));
        QVERIFY2(engaged.isSuccess(), test::failureText(engaged).constData());
        QVERIFY(finish(killSwitch.isEngaged()));
        const Result<void> connected = finish(engine.connect(config));
        QVERIFY2(connected.isSuccess(), test::failureText(connected).constData());
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        QCOMPARE(lab.resolve("page.lumora.test"), WireGuardLab::tunnelAnswer());
        QCOMPARE(lab.fetchOutside(internetHost, webPort), 0); // through the tunnel

        // The tunnel drops; the block holds.
        QVERIFY(finish(disconnected(&engine)));
        QCOMPARE(lab.fetch(), QByteArray());
        QCOMPARE(lab.fetchOutside(internetHost, webPort), curlRefused);
        QCOMPARE(lab.fetchOutside(lanHost, printerPort), curlRefused);
        QCOMPARE(lab.fetchOutside(lanHost, 53), curlRefused); // a name query over TCP
        QVERIFY(!lanResolverAnswers(lab));
        QCOMPARE(lab.resolve("page.lumora.test"), QByteArray());
        QByteArray backend;
        QCOMPARE(lab.fetchOutside(lanHost, backendPort, &backend), 0);
        QCOMPARE(backend, QByteArray("outside ok"));

        // Reconnected through the block.
        const Result<void> again = finish(engine.connect(config));
        QVERIFY2(again.isSuccess(), test::failureText(again).constData());
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        QVERIFY(finish(disconnected(&engine)));

        const Result<void> released = finish(killSwitch.release());
        QVERIFY2(released.isSuccess(), test::failureText(released).constData());
        QVERIFY(!finish(killSwitch.isEngaged()));
        QCOMPARE(nftList({"table", "inet", "lumoravpn"}), QByteArray());
        QCOMPARE(nftList({"table", "inet", other}), otherBefore);
        QCOMPARE(lab.fetchOutside(internetHost, webPort), 0);
        QVERIFY(lanResolverAnswers(lab));
        QCOMPARE(lab.leftovers(), QStringList());
        // Releasing again, with nothing in place, is no error.
        QVERIFY(finish(killSwitch.release()).isSuccess());
    }

    void localNetwork_data()
    {
        QTest::addColumn<bool>("lan");
        QTest::newRow("local network refused") << false;
        QTest::newRow("local network allowed") << true;
    }

    // "Allow local network" lets the LAN's listener through and nothing else: not the
    // internet, not the LAN's resolver. Switching it is one replacement of the block.
    void localNetwork()
    {
        QFETCH(bool, lan);
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.serveOutside(lanHost, printerPort));
        QVERIFY(lab.serveOutside(internetHost, webPort));
        EnteredNamespace inside(lab.clientNamespace());
        QVERIFY(inside.entered());
        ProcessRunner runner;
        NftablesKillSwitch killSwitch(runner);

        QVERIFY(finish(killSwitch.engage(labPolicy(!lan))).isSuccess());
        QVERIFY(finish(killSwitch.engage(labPolicy(lan))).isSuccess());
        QCOMPARE(lab.fetchOutside(lanHost, printerPort), lan ? 0 : curlRefused);
        QCOMPARE(lab.fetchOutside(internetHost, webPort), curlRefused);
        QVERIFY(!lanResolverAnswers(lab));
        QVERIFY(finish(killSwitch.release()).isSuccess());
        QCOMPARE(nftList({"table", "inet", "lumoravpn"}), QByteArray());
    }

    // A policy handed in directly is checked again before it reaches nft.
    void aForgedPolicyChangesNothing()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        EnteredNamespace inside(lab.clientNamespace());
        QVERIFY(inside.entered());
        ProcessRunner runner;
        NftablesKillSwitch killSwitch(runner);
        const KillSwitchPolicy forged{
            .endpoints = {{KillSwitchEndpoint::Protocol::udp, "192.0.2.1 udp dport 1 accept; flush ruleset;", 51820}}};
        QVERIFY(finish(killSwitch.engage(forged)).isFailure());
        QVERIFY(!finish(killSwitch.isEngaged()));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestNftablesKillSwitch)
#include "tst_nftables_kill_switch.moc"
