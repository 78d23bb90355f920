// lumora-tunneld on a private system bus that applies its own D-Bus policy, running as root in the
// client namespace of a real WireGuard lab, with the app's side running there as an ordinary user.
// polkit's answer is fixed by the test (the service built with a fixed answer) except in the one
// test that runs the shipped service with the real polkitd on the private bus. Needs root, the TUN device, the WireGuard tools and dbus-daemon.
#include "tunnel_service_bus.h"
#include "test_program.h"
#include "wireguard_lab.h"

#include <QFile>
#include <QtTest>

#include <csignal>

using namespace lumora;
using test::TunnelServiceBus;
using test::WireGuardLab;

namespace {
QString whyNot()
{
    if (QString why = WireGuardLab::missingFacility(); !why.isEmpty())
        return why;
    return TunnelServiceBus::missingFacility();
}

TunnelConfig labConfig(const WireGuardLab& lab)
{
    TunnelConfig config = lab.clientConfig();
    config.dns = WireGuardLab::tunnelDns();
    return config;
}

// The text the engine sends for a config (the ten lines), for calls made by hand.
QString configText(const TunnelConfig& c)
{
    return QString("[Interface]\nPrivateKey = %1\nAddress = %2\nDNS = %3\n\n[Peer]\nPublicKey = %4\n"
                   "Endpoint = %5:%6\nAllowedIPs = %7, ::/0\nPersistentKeepalive = 25\n")
        .arg(c.privateKey, c.tunnelIp, c.dns, c.serverPublicKey, c.serverAddress)
        .arg(c.serverPort)
        .arg(c.allowedIps);
}

QByteArray ourTable(const WireGuardLab& lab)
{
    QByteArray out;
    WireGuardLab::run({"ip", "netns", "exec", lab.clientNamespace(), "nft", "list", "table", "inet", "lumoravpn"}, &out);
    return out;
}

QByteArray tableOf(const WireGuardLab& lab, const QString& name)
{
    QByteArray out;
    WireGuardLab::run({"ip", "netns", "exec", lab.clientNamespace(), "nft", "list", "table", "inet", name}, &out);
    return out;
}

const QString labBackendEndpoint = QStringLiteral("tcp 192.168.231.1 8443");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestTunnelService : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (const QString why = whyNot(); !why.isEmpty())
            LUMORA_SKIP_MISSING("needs root, the TUN device, the WireGuard tools and dbus-daemon: " + why);
    }

    // The done-when of the service: an ordinary user connects through it to the real peer, the
    // page behind the tunnel answers, names resolve through the tunnel's resolver, another user
    // can neither read nor stop the tunnel, and Disconnect leaves the machine as it was.
    void ordinaryUserConnectsThroughTheService()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QCOMPARE(lab.fetch(), QByteArray());
        QCOMPARE(lab.resolve("page.lumora.test"), WireGuardLab::lanAnswer());

        QProcess* client = bus.startClient(labConfig(lab));
        QVERIFY(client);
        const QByteArray outcome = TunnelServiceBus::waitForLine(client, "connect ");
        QCOMPARE(outcome, QByteArray("connect ok"));

        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        QCOMPARE(lab.resolve("page.lumora.test"), WireGuardLab::tunnelAnswer());
        QCOMPARE(readAll(lab.resolvConfPath()).contains("nameserver 10.99.0.1\n"), true);
        QVERIFY(!readAll(lab.resolvConfPath()).contains("192.168.231.1"));
        // Counters come from the service, through the app's side, while traffic flows.
        QByteArray stats;
        for (int i = 0; i < 5 && (stats.isEmpty() || stats == "stats 0 0"); ++i)
            stats = TunnelServiceBus::waitForLine(client, "stats ", 3000);
        const QList<QByteArray> counters = stats.split(' ');
        QCOMPARE(counters.size(), 3);
        QVERIFY2(counters[1].toLongLong() > 0 && counters[2].toLongLong() > 0, stats.constData());
        // The server peer's receive counter and handshake, the endpoint set again, and a probe
        // through the tunnel to its DNS server that the far side answers.
        client->write("traffic\n");
        const QList<QByteArray> traffic = TunnelServiceBus::waitForLine(client, "traffic ").split(' ');
        QCOMPARE(traffic.size(), 4);
        QVERIFY2(traffic[1].toLongLong() > 0, traffic.join(' ').constData());
        QCOMPARE(traffic[2], QByteArray("yes"));
        QCOMPARE(traffic[3], QByteArray("ok"));

        // Another ordinary user: the tunnel is not theirs to read or stop.
        QByteArray answer;
        QVERIFY(bus.callAs(TunnelServiceBus::otherUid, "Stop", {}, &answer) != 0);
        QVERIFY2(answer.contains("Error.NotOwner"), answer.constData());
        QVERIFY(bus.callAs(TunnelServiceBus::otherUid, "Status", {}, &answer) != 0);
        QVERIFY2(answer.contains("Error.NotOwner"), answer.constData());
        QVERIFY(bus.callAs(TunnelServiceBus::otherUid, "Transfer", {}, &answer) != 0);
        QVERIFY2(answer.contains("Error.NotOwner"), answer.constData());
        for (const char* method : {"PeerTraffic", "RefreshEndpoint"}) {
            QVERIFY(bus.callAs(TunnelServiceBus::otherUid, method, {}, &answer) != 0);
            QVERIFY2(answer.contains("Error.NotOwner"), answer.constData());
        }
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));

        client->write("stop\n");
        QCOMPARE(TunnelServiceBus::waitForLine(client, "stopped"), QByteArray("stopped"));
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 5000);
        QCOMPARE(lab.fetch(), QByteArray());
        QCOMPARE(lab.resolve("page.lumora.test"), WireGuardLab::lanAnswer());
    }

    void refusedConfigurations_data()
    {
        QTest::addColumn<QString>("change"); // a line to replace and its replacement, "old|new"
        QTest::newRow("a hook line") << "PersistentKeepalive = 25|PostUp = touch /tmp/lumora-hook-ran";
        QTest::newRow("a line feed in a value") << "DNS = 10.99.0.1|DNS = 10.99.0.1\nPostUp = touch /tmp/lumora-hook-ran";
        QTest::newRow("an unknown line") << "PersistentKeepalive = 25|Table = off";
        QTest::newRow("an option in a value") << "Address = 10.99.0.2/32|Address = -6";
        QTest::newRow("an endpoint that is not the one called") << "Endpoint = 192.168.231.1:51820|Endpoint = 192.168.231.9:51820";
    }

    // The service checks the text itself; nothing is brought up for a refused one.
    void refusedConfigurations()
    {
        QFETCH(QString, change);
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        const TunnelConfig config = labConfig(lab);
        const QString text = configText(config).replace(change.section('|', 0, 0), change.section('|', 1));
        QVERIFY(text != configText(config));
        QFile::remove("/tmp/lumora-hook-ran");

        QByteArray answer;
        const int code = bus.callAs(TunnelServiceBus::userUid, "Start",
                                    {"string:" + config.serverAddress + ":51820", "string:" + text, "boolean:false"},
                                    &answer);
        QVERIFY(code != 0);
        QVERIFY2(answer.contains("Error.InvalidConfig"), answer.constData());
        QVERIFY(!QFile::exists("/tmp/lumora-hook-ran"));
        QCOMPARE(lab.leftovers(), QStringList());
    }

    // polkit says no: the app's side gets a clear refusal, and nothing is brought up.
    void unauthorizedCallerIsRefused()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(false));
        QProcess* client = bus.startClient(labConfig(lab));
        QVERIFY(client);
        const QByteArray outcome = TunnelServiceBus::waitForLine(client, "connect ");
        QVERIFY2(outcome.startsWith("connect failed") && outcome.contains("not authorized"), outcome.constData());
        QCOMPARE(lab.leftovers(), QStringList());
        QCOMPARE(lab.fetch(), QByteArray());
        // Blocking asks polkit the same way, and the app's side says why it was refused.
        client->write("block\n");
        const QByteArray block = TunnelServiceBus::waitForLine(client, "block ");
        QVERIFY2(block.startsWith("block failed") && block.contains("not authorized"), block.constData());
        QCOMPARE(ourTable(lab), QByteArray());
        // polkit is asked before the text is read: a refused caller learns nothing of the parser.
        QByteArray answer;
        QVERIFY(bus.callAs(TunnelServiceBus::userUid, "Start",
                           {"string:192.0.2.1:51820", "string:not a configuration", "boolean:false"}, &answer) != 0);
        QVERIFY2(answer.contains("Error.NotAuthorized"), answer.constData());
        QVERIFY(bus.callAs(TunnelServiceBus::userUid, "Block",
                           {"array:string:bogus", "boolean:false"}, &answer) != 0);
        QVERIFY2(answer.contains("Error.NotAuthorized"), answer.constData());
    }

    // The tunnel's interface and the standard ones bus tools use are reachable; nothing else is.
    void policyAllowsOnlyTheTunnelAndStandardInterfaces()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QByteArray answer;
        QCOMPARE(bus.callAs(TunnelServiceBus::userUid, "Status", {}, &answer), 0);
        QVERIFY2(answer.contains("\"disconnected\""), answer.constData());
        const uint nobody = 65534;
        QCOMPARE(bus.sendAs(nobody, "org.freedesktop.DBus.Introspectable.Introspect", {}, &answer), 0);
        QVERIFY2(answer.contains("com.lumoravpn.Tunnel1"), answer.constData());
        QCOMPARE(bus.sendAs(nobody, "org.freedesktop.DBus.Peer.Ping", {}, &answer), 0);
        QVERIFY(bus.sendAs(nobody, "com.lumoravpn.Other.Anything", {}, &answer) != 0);
        QVERIFY2(answer.contains("AccessDenied"), answer.constData());
    }

    // The app dies without disconnecting: its bus connection goes, and so does the tunnel.
    void ownerLeavingTheBusTearsTheTunnelDown()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QProcess* client = bus.startClient(labConfig(lab));
        QVERIFY(client);
        QCOMPARE(TunnelServiceBus::waitForLine(client, "connect "), QByteArray("connect ok"));
        QVERIFY(!lab.leftovers().isEmpty());

        // setpriv execs the probe, so this is the probe itself.
        ::kill(pid_t(client->processId()), SIGKILL);
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 10000);
        QVERIFY(bus.serviceOnBus());
    }

    // The service dies mid-tunnel: its next start finds its record and undoes all of it.
    void killedServiceUndoesItsTunnelWhenStartedAgain()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QProcess* client = bus.startClient(labConfig(lab));
        QVERIFY(client);
        QCOMPARE(TunnelServiceBus::waitForLine(client, "connect "), QByteArray("connect ok"));

        bus.killService();
        // The app's side hears that the service went.
        QVERIFY(!TunnelServiceBus::waitForLine(client, "status failed").isEmpty());
        const QStringList left = lab.leftovers();
        QVERIFY2(left.contains("interface lumora0") && left.join(' ').contains("wireguard-go")
                     && left.join(' ').contains("resolv.conf"),
                 qPrintable(left.join("; ")));

        QVERIFY(bus.startService(true));
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 5000);
        // And the same user can connect again.
        client->write("quit\n");
        QProcess* again = bus.startClient(labConfig(lab));
        QCOMPARE(TunnelServiceBus::waitForLine(again, "connect "), QByteArray("connect ok"));
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        again->write("quit\n");
        QVERIFY(!TunnelServiceBus::waitForLine(again, "stopped").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 5000);
    }

    // An ordinary user's app blocks through the service: the tunnel carries traffic, a drop
    // leaves only the backend reachable, and the block is theirs: another user can neither lift
    // nor replace it; a text that is not an endpoint changes nothing; the owner's release
    // leaves no table.
    void ordinaryUserBlocksThroughTheService()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.serveOutside("192.168.231.1", 8443));
        QVERIFY(lab.serveOutside("198.51.100.80", 8080));
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QProcess* client = bus.startClient(labConfig(lab));
        QVERIFY(client);
        QCOMPARE(TunnelServiceBus::waitForLine(client, "connect "), QByteArray("connect ok"));
        client->write("block\n");
        QCOMPARE(TunnelServiceBus::waitForLine(client, "block "), QByteArray("block ok"));
        // The tunnel's server passes by WireGuard's mark alone, the backend by its address.
        QVERIFY(!ourTable(lab).contains("udp dport 51820"));
        QVERIFY(ourTable(lab).contains("ip daddr 192.168.231.1 tcp dport 8443 accept"));
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        QByteArray answer;
        QCOMPARE(bus.callAs(TunnelServiceBus::otherUid, "Blocking", {}, &answer), 0);
        QVERIFY2(answer.contains("boolean true"), answer.constData());

        client->write("stop\n");
        QCOMPARE(TunnelServiceBus::waitForLine(client, "stopped"), QByteArray("stopped"));
        QCOMPARE(lab.fetchOutside("198.51.100.80", 8080), 7);
        QCOMPARE(lab.fetchOutside("192.168.231.1", 8443), 0);

        QVERIFY(bus.callAs(TunnelServiceBus::otherUid, "Release", {}, &answer) != 0);
        QVERIFY2(answer.contains("Error.NotOwner"), answer.constData());
        QVERIFY(bus.callAs(TunnelServiceBus::otherUid, "Block", {"array:string:" + labBackendEndpoint, "boolean:true"}, &answer)
                != 0);
        QVERIFY2(answer.contains("Error.NotOwner"), answer.constData());
        QVERIFY(bus.callAs(TunnelServiceBus::userUid, "Block",
                           {"array:string:udp 192.168.231.1 51820; flush ruleset", "boolean:false"}, &answer)
                != 0);
        QVERIFY2(answer.contains("Error.InvalidConfig"), answer.constData());
        QVERIFY(ourTable(lab).contains("ip daddr 192.168.231.1 tcp dport 8443 accept"));
        QVERIFY(!ourTable(lab).contains("10.0.0.0/8"));
        QCOMPARE(lab.fetchOutside("198.51.100.80", 8080), 7);

        client->write("release\n");
        QCOMPARE(TunnelServiceBus::waitForLine(client, "release "), QByteArray("release ok"));
        QCOMPARE(ourTable(lab), QByteArray());
        QCOMPARE(lab.fetchOutside("198.51.100.80", 8080), 0);
        QCOMPARE(bus.callAs(TunnelServiceBus::userUid, "Blocking", {}, &answer), 0);
        QVERIFY2(answer.contains("boolean false"), answer.constData());
        client->write("quit\n");
    }

    // The block outlives the app and a crash of the service on purpose; the service's next
    // start (a boot, a restart) removes it, and leaves someone else's table as it was.
    void killedServiceLeavesNoBlockWhenStartedAgain()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        const QString other = QString("lmother%1").arg(getpid() % 100000);
        QVERIFY(lab.inClient({"nft", "add", "table", "inet", other}));
        QVERIFY(lab.inClient({"nft", "add", "chain", "inet", other, "probe"}));
        QVERIFY(lab.inClient({"nft", "add", "rule", "inet", other, "probe", "udp", "dport", "9", "counter", "drop"}));
        const QByteArray otherBefore = tableOf(lab, other);
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QByteArray answer;
        QCOMPARE(bus.callAs(TunnelServiceBus::userUid, "Block",
                            {"array:string:udp 192.168.231.1 51820," + labBackendEndpoint, "boolean:true"}, &answer),
                 0);
        QVERIFY(ourTable(lab).contains("10.0.0.0/8"));

        bus.killService();
        QVERIFY(!ourTable(lab).isEmpty());
        QVERIFY(bus.startService(true));
        QTRY_COMPARE_WITH_TIMEOUT(ourTable(lab), QByteArray(), 5000);
        QCOMPARE(tableOf(lab, other), otherBefore);

        // A stop (the package's removal, a shutdown) lifts the block; only a crash leaves it.
        QCOMPARE(bus.callAs(TunnelServiceBus::userUid, "Block",
                            {"array:string:udp 192.168.231.1 51820," + labBackendEndpoint, "boolean:true"}, &answer),
                 0);
        QVERIFY(!ourTable(lab).isEmpty());
        QVERIFY(bus.stopService());
        QCOMPARE(ourTable(lab), QByteArray());
        QCOMPARE(tableOf(lab, other), otherBefore);
    }

    // The shipped service asks the real polkitd about the caller's bus name: a rule grants the
    // action to the ordinary user and to nobody else.
    void realPolkitGrantsOnlyWhomItsRulesGrant()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus({TunnelServiceBus::polkitBusPolicy()}));
        QString why;
        if (!bus.startPolkit("nobody", &why))
            LUMORA_SKIP_MISSING("the real polkitd cannot run here: " + why);
        QVERIFY(bus.startService(true, LUMORA_TUNNELD_BINARY));

        const TunnelConfig config = labConfig(lab);
        QByteArray answer;
        QVERIFY(bus.callAs(TunnelServiceBus::otherUid, "Start",
                           {"string:" + config.serverAddress + ":51820", "string:" + configText(config), "boolean:false"},
                           &answer)
                != 0);
        QVERIFY2(answer.contains("Error.NotAuthorized"), answer.constData());
        QCOMPARE(lab.leftovers(), QStringList());

        QProcess* client = bus.startClient(config);
        QVERIFY(client);
        QCOMPARE(TunnelServiceBus::waitForLine(client, "connect "), QByteArray("connect ok"));
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        client->write("quit\n");
        QVERIFY(!TunnelServiceBus::waitForLine(client, "stopped").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 5000);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestTunnelService)
#include "tst_tunnel_service.moc"
