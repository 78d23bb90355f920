// The tunnel against a hostile LAN, through lumora-tunneld as an ordinary user, with the real
// WireGuard peer: a second network on the client whose DHCP server (busybox udhcpd) leases it a
// public subnet and the classless static routes 0.0.0.0/1 and 128.0.0.0/1 through the attacker,
// applied by a real DHCP client (busybox udhcpc), while the attacker captures its side of the
// wire. Needs root, the TUN device, the WireGuard tools, dbus-daemon, busybox, tcpdump and
// arping; otherwise it says why it skips.
#include "tunnel_service_bus.h"
#include "test_program.h"
#include "wireguard_lab.h"

#include <QtTest>

#include <csignal>

using namespace lumora;
using test::TunnelServiceBus;
using test::WireGuardLab;

namespace {
// Outside hosts: one past the lease's /1 routes, one inside the public subnet the LAN claims.
const QString farHost = QStringLiteral("203.0.113.7");
const QString claimedHost = QStringLiteral("198.51.100.80");
// A host on the private LAN (the server's side of the first network).
const QString privateHost = QStringLiteral("192.168.231.1");
const QByteArray tunnelAddress = "10.99.0.2";
const QString tunnelAddress6 = QStringLiteral("fd99::2");
const QByteArray clientLanAddress = "192.168.231.2";

QString hostileLanWhyNot()
{
    if (QString why = WireGuardLab::missingFacility(); !why.isEmpty())
        return why;
    if (QString why = TunnelServiceBus::missingFacility(); !why.isEmpty())
        return why;
    return WireGuardLab::missingHostileLanFacility();
}

// With an IPv6 address as well, for the neighbour solicitations.
TunnelConfig hostileLanConfig(const WireGuardLab& lab)
{
    TunnelConfig config = lab.clientConfig();
    config.dns = WireGuardLab::tunnelDns();
    config.tunnelIp += ", " + tunnelAddress6 + "/128";
    return config;
}

// One UDP datagram from an ordinary program (uid nobody) in the client's namespace, or from a
// root one that marks it as WireGuard does.
void sendDatagram(const WireGuardLab& lab, const QString& address, quint16 port, const QByteArray& payload, bool marked)
{
    const QString script = QString("import socket\ns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n%1"
                                   "try:\n    s.sendto(b'%2', ('%3', %4))\nexcept OSError:\n    pass\n")
                               .arg(marked ? "s.setsockopt(socket.SOL_SOCKET, socket.SO_MARK, 19542)\n" : "",
                                    QString::fromLatin1(payload), address)
                               .arg(port);
    QStringList command{"python3", "-c", script};
    if (!marked)
        command = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"} + command;
    lab.inClient(command);
}

// The client's policy rules, IPv4 routes of every table and nftables tables: what the tunnel
// must leave as it found them.
QByteArray routingOf(const WireGuardLab& lab)
{
    QByteArray all, part;
    for (const QStringList& show : QList<QStringList>{{"ip", "-4", "rule"},
                                                       {"ip", "-6", "rule"},
                                                       {"ip", "-4", "route", "show", "table", "all"},
                                                       {"nft", "list", "tables"}}) {
        WireGuardLab::run(QStringList{"ip", "netns", "exec", lab.clientNamespace()} + show, &part);
        all += part + '\n';
    }
    return all;
}

// The device and gateway the main table would pick for a WireGuard-marked packet.
QByteArray markedRoute(const WireGuardLab& lab, const QString& address)
{
    QByteArray out;
    WireGuardLab::run({"ip", "netns", "exec", lab.clientNamespace(), "ip", "route", "get", address, "mark", "19542"},
                      &out);
    return out;
}
} // namespace

class TestHostileLan : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (const QString why = hostileLanWhyNot(); !why.isEmpty())
            LUMORA_SKIP_MISSING("needs root, the TUN device, the WireGuard tools, dbus-daemon, busybox, tcpdump and "
                                "arping: " + why);
    }

    void lanCannotPullTrafficAroundTheTunnel_data()
    {
        QTest::addColumn<bool>("killSwitch");
        QTest::addColumn<bool>("localNetwork");
        QTest::newRow("kill switch off") << false << false;
        QTest::newRow("kill switch off, local network allowed") << false << true;
        QTest::newRow("kill switch on") << true << false;
        QTest::newRow("kill switch on, local network allowed") << true << true;
    }

    // Connected, the LAN hands out its lease: an ordinary program's traffic to outside hosts
    // still reaches them through the tunnel only (they see the tunnel's address), the private
    // LAN is reached directly only when allowed, the LAN's public range never, nobody on the
    // LAN gets an ARP or neighbour answer for the tunnel's addresses, and the attacker captures
    // nothing but DHCP and ARP.
    void lanCannotPullTrafficAroundTheTunnel()
    {
        QFETCH(bool, killSwitch);
        QFETCH(bool, localNetwork);
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.serveWhoAmI(farHost, 8080));
        QVERIFY(lab.serveWhoAmI(claimedHost, 8080));
        QVERIFY(lab.serveWhoAmI(privateHost, 8081));
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QProcess* client = bus.startClient(hostileLanConfig(lab), TunnelServiceBus::userUid, localNetwork);
        QVERIFY(client);
        QCOMPARE(TunnelServiceBus::waitForLine(client, "connect "), QByteArray("connect ok"));
        if (killSwitch) {
            client->write(localNetwork ? "block lan\n" : "block\n");
            QCOMPARE(TunnelServiceBus::waitForLine(client, "block "), QByteArray("block ok"));
        }

        QVERIFY2(lab.joinHostileLan(), "the hostile LAN's lease did not arrive");
        QVERIFY(lab.serveWhoAmI(WireGuardLab::attackerAddress(), 8082));
        // The lease is in place: the main table would send both hosts to the attacker's LAN.
        QVERIFY2(markedRoute(lab, farHost).contains("via 198.51.100.1"), markedRoute(lab, farHost).constData());
        QVERIFY2(markedRoute(lab, claimedHost).contains("dev lmla"), markedRoute(lab, claimedHost).constData());

        QByteArray seen;
        QCOMPARE(lab.fetchOutside(farHost, 8080, &seen), 0);
        QCOMPARE(seen, tunnelAddress);
        QCOMPARE(lab.fetchOutside(claimedHost, 8080, &seen), 0);
        QCOMPARE(seen, tunnelAddress);
        sendDatagram(lab, farHost, 9999, "lumora-udp-probe", false);
        QCOMPARE(lab.fetchOutside(privateHost, 8081, &seen), 0);
        QCOMPARE(seen, localNetwork ? clientLanAddress : tunnelAddress);
        // The LAN's own host is in a public range: through the tunnel, where nothing answers for it.
        QVERIFY(lab.fetchOutside(WireGuardLab::attackerAddress(), 8082, &seen) != 0);

        QVERIFY(!lab.lanArpAnswers(QString::fromLatin1(tunnelAddress)));
        // The client's other addresses are answered as ever: the guard is what hides this one.
        QVERIFY(lab.lanArpAnswers(QString::fromLatin1(clientLanAddress)));
        QVERIFY(!lab.lanNeighbourAnswers(tunnelAddress6));
        const QString linkLocal = lab.clientLanLinkLocal();
        QVERIFY(!linkLocal.isEmpty());
        QVERIFY(lab.lanNeighbourAnswers(linkLocal));
        QCOMPARE(lab.capturedBeyondDhcp(), QStringList());
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));

        client->write("stop\n");
        QCOMPARE(TunnelServiceBus::waitForLine(client, "stopped"), QByteArray("stopped"));
        if (killSwitch) {
            client->write("release\n");
            QCOMPARE(TunnelServiceBus::waitForLine(client, "release "), QByteArray("release ok"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 5000);
        client->write("quit\n");
    }

    // While blocked, a program's datagram to the WireGuard server's address and port stays on the
    // machine; only packets with WireGuard's mark (WireGuard's own, the relay's) leave, and the
    // tunnel comes up through the block. Once up, the same datagram goes into the tunnel.
    void blockedDatagramToTheEndpointNeverLeaves()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.captureAtServer("udp port 51820"));
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QByteArray answer;
        QCOMPARE(bus.callAs(TunnelServiceBus::userUid, "Block",
                            {"array:string:udp 192.168.231.1 51820,tcp 192.168.231.1 8443", "boolean:false"}, &answer),
                 0);
        sendDatagram(lab, "192.168.231.1", 51820, "lumora-unmarked-probe", false);
        sendDatagram(lab, "192.168.231.1", 51820, "lumora-marked-probe", true);
        QTRY_VERIFY_WITH_TIMEOUT(lab.serverCapture().contains("lumora-marked-probe"), 5000);
        QVERIFY(!lab.serverCapture().contains("lumora-unmarked-probe"));

        QProcess* client = bus.startClient(hostileLanConfig(lab));
        QVERIFY(client);
        QCOMPARE(TunnelServiceBus::waitForLine(client, "connect "), QByteArray("connect ok"));
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        sendDatagram(lab, "192.168.231.1", 51820, "lumora-unmarked-probe", false);
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        QVERIFY(!lab.serverCapture().contains("lumora-unmarked-probe"));

        client->write("quit\n");
        QVERIFY(!TunnelServiceBus::waitForLine(client, "stopped").isEmpty());
        QCOMPARE(bus.callAs(TunnelServiceBus::userUid, "Release", {}, &answer), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 5000);
    }

    void everythingPutBack_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("disconnect") << "disconnect";
        QTest::newRow("the owner leaves the bus") << "owner gone";
        QTest::newRow("the service crashes and starts again") << "service crash";
    }

    // On the hostile LAN with the local network allowed (the most the tunnel changes): however the
    // tunnel ends, the rules, routes and tables are as they were, the LAN's lease included.
    void everythingPutBack()
    {
        QFETCH(QString, ending);
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY2(lab.joinHostileLan(), "the hostile LAN's lease did not arrive");
        const QByteArray before = routingOf(lab);
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QProcess* client = bus.startClient(hostileLanConfig(lab), TunnelServiceBus::userUid, true);
        QVERIFY(client);
        QCOMPARE(TunnelServiceBus::waitForLine(client, "connect "), QByteArray("connect ok"));
        const QStringList up = lab.leftovers();
        QVERIFY2(up.contains("ARP guard table") && up.contains("policy rules -4") && up.contains("routes in table 19542 -4"),
                 qPrintable(up.join("; ")));
        QVERIFY(routingOf(lab) != before);

        if (ending == "disconnect") {
            client->write("stop\n");
            QCOMPARE(TunnelServiceBus::waitForLine(client, "stopped"), QByteArray("stopped"));
        } else if (ending == "owner gone") {
            ::kill(pid_t(client->processId()), SIGKILL);
        } else {
            bus.killService();
            QVERIFY(lab.leftovers().contains("ARP guard table"));
            QVERIFY(bus.startService(true));
        }
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 10000);
        QCOMPARE(routingOf(lab), before);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestHostileLan)
#include "tst_hostile_lan.moc"
