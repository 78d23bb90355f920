// AmneziaWG through lumora-tunneld, as an ordinary user, against a server whose side is written
// from the format (the lab's Python relay in front of wireguard-go, which drops plain WireGuard
// and checks mac1 over the obfuscated form): the tunnel carries traffic and nothing on the
// client's underlay looks like WireGuard; junk precedes every initiation; wrong values on either
// side never handshake; the cookie path; the kill switch lets the relay's marked datagrams out;
// stop and a crash leave nothing. Needs root, the TUN device, the WireGuard tools, dbus-daemon,
// tcpdump and python3-cryptography.
#include "core/platform/linux/amneziawg_framing.h"
#include "tunnel_service_bus.h"
#include "test_program.h"
#include "wireguard_lab.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>

using namespace lumora;
using test::TunnelServiceBus;
using test::WireGuardLab;
using Message = AmneziaWgFraming::Message;

namespace {
QString awgWhyNot()
{
    if (QString why = WireGuardLab::missingFacility(); !why.isEmpty())
        return why;
    if (QStandardPaths::findExecutable("tcpdump").isEmpty())
        return "tcpdump is not installed";
    if (WireGuardLab::run({"python3", "-c", "import cryptography.hazmat.primitives.ciphers.aead"}) != 0)
        return "python3-cryptography is not installed";
    return TunnelServiceBus::missingFacility();
}

const AmneziaWgObfuscation awgValues{.junkPacketCount = 5,
                                     .junkPacketMinSize = 20,
                                     .junkPacketMaxSize = 200,
                                     .initPacketJunkSize = 33,
                                     .responsePacketJunkSize = 57,
                                     .initPacketMagicHeader = 1799332290,
                                     .responsePacketMagicHeader = 2831174301,
                                     .underloadPacketMagicHeader = 392811437,
                                     .transportPacketMagicHeader = 3917540211};

TunnelConfig awgConfig(const WireGuardLab& lab, std::optional<AmneziaWgObfuscation> values = awgValues)
{
    TunnelConfig config = lab.clientConfig();
    config.dns = WireGuardLab::tunnelDns();
    config.obfuscation = values;
    return config;
}

// The interface forgets its session and handshakes again with its next packet, through the
// same relay port.
bool forceRekey(const WireGuardLab& lab)
{
    QByteArray endpoints;
    WireGuardLab::run({"ip", "netns", "exec", lab.clientNamespace(), "wg", "show", "lumora0", "endpoints"}, &endpoints);
    const QList<QByteArray> fields = endpoints.simplified().split(' ');
    if (fields.size() != 2 || !fields[1].startsWith("127.0.0.1:"))
        return false;
    const QString key = QString::fromLatin1(fields[0]), endpoint = QString::fromLatin1(fields[1]);
    return lab.inClient({"wg", "set", "lumora0", "peer", key, "remove"})
        && lab.inClient({"wg", "set", "lumora0", "peer", key, "endpoint", endpoint, "allowed-ips", "0.0.0.0/0",
                         "persistent-keepalive", "25"});
}

// UDP sockets of `pid` in the client's namespace.
QByteArray udpSocketsOf(const WireGuardLab& lab, qint64 pid)
{
    QByteArray sockets;
    WireGuardLab::run({"ip", "netns", "exec", lab.clientNamespace(), "ss", "-Huanp"}, &sockets);
    QByteArray mine;
    for (const QByteArray& line : sockets.split('\n')) {
        if (line.contains("pid=" + QByteArray::number(pid) + ","))
            mine += line + '\n';
    }
    return mine;
}

// The engine's ten lines for a config, for calls made by hand.
QString awgConfigText(const TunnelConfig& c)
{
    return QString("[Interface]\nPrivateKey = %1\nAddress = %2\nDNS = %3\n\n[Peer]\nPublicKey = %4\n"
                   "Endpoint = %5:%6\nAllowedIPs = %7, ::/0\nPersistentKeepalive = 25\n")
        .arg(c.privateKey, c.tunnelIp, c.dns, c.serverPublicKey, c.serverAddress)
        .arg(c.serverPort)
        .arg(c.allowedIps);
}

int countOf(const QByteArray& log, const QByteArray& line)
{
    int n = 0;
    for (const QByteArray& l : log.split('\n'))
        n += l == line;
    return n;
}
} // namespace

class TestAmneziaWgService : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (const QString why = awgWhyNot(); !why.isEmpty())
            QSKIP(qPrintable("needs root, the TUN device, the WireGuard tools, dbus-daemon, tcpdump and python3-cryptography: " + why));
    }

    // The done-when: connected through the service to a server that drops plain WireGuard, and
    // the capture of the client's underlay holds nothing WireGuard-shaped, with junk of the
    // configured count and lengths before the first initiation and before a forced rekey's.
    void obfuscatedTunnelCarriesTrafficAndLooksLikeNothing()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.serveAmneziaWg(awgValues));
        QVERIFY(lab.startCapture());
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QProcess* client = bus.startClient(awgConfig(lab));
        QVERIFY(client);
        QCOMPARE(TunnelServiceBus::waitForLine(client, "connect "), QByteArray("connect ok"));
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        QVERIFY(!udpSocketsOf(lab, bus.service()->processId()).isEmpty());

        QVERIFY(forceRekey(lab));
        QTRY_COMPARE_WITH_TIMEOUT(countOf(lab.amneziaWgServerLog(), "initiation"), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(lab.fetch(), QByteArray("lumora tunnel ok"), 10000);

        client->write("stop\n");
        QCOMPARE(TunnelServiceBus::waitForLine(client, "stopped"), QByteArray("stopped"));
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 5000);
        QCOMPARE(udpSocketsOf(lab, bus.service()->processId()), QByteArray());

        const QList<WireGuardLab::Datagram> captured = lab.takeCapture();
        QVERIFY2(!captured.isEmpty(), "the capture holds nothing");
        const AmneziaWgFraming framing(awgValues);
        QList<QByteArray> sent;
        int responses = 0, transports = 0;
        for (const WireGuardLab::Datagram& d : captured) {
            QVERIFY2(AmneziaWgFraming::plainKind(d.payload) == Message::unknown,
                     qPrintable("a datagram that looks like WireGuard: " + d.payload.left(8).toHex()));
            if (d.outgoing)
                sent << d.payload;
            else
                responses += framing.wireKind(d.payload) == Message::response;
            transports += framing.wireKind(d.payload) == Message::transport;
        }
        int initiations = 0;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            if (framing.wireKind(sent[i]) != Message::initiation)
                continue;
            ++initiations;
            QVERIFY2(i >= awgValues.junkPacketCount, "an initiation without junk before it");
            for (qsizetype j = i - awgValues.junkPacketCount; j < i; ++j) {
                QCOMPARE(framing.wireKind(sent[j]), Message::unknown);
                QVERIFY2(sent[j].size() >= awgValues.junkPacketMinSize && sent[j].size() <= awgValues.junkPacketMaxSize,
                         qPrintable(QString::number(sent[j].size())));
            }
            if (i > awgValues.junkPacketCount)
                QVERIFY2(framing.wireKind(sent[i - awgValues.junkPacketCount - 1]) != Message::unknown,
                         "more junk than jc before an initiation");
        }
        QCOMPARE(initiations, 2);
        QCOMPARE(responses, 2);
        QVERIFY(transports > 0);
        QCOMPARE(countOf(lab.amneziaWgServerLog(), "bad-mac1 initiation"), 0);
        client->write("quit\n");
    }

    void wrongValuesNeverHandshake_data()
    {
        QTest::addColumn<bool>("obfuscated");   // the client's side
        QTest::addColumn<AmneziaWgObfuscation>("serverValues");
        QTest::addColumn<QString>("serverMode");
        QTest::addColumn<QByteArray>("serverSaw"); // a line the server's log must hold
        AmneziaWgObfuscation otherH1 = awgValues;
        otherH1.initPacketMagicHeader = 1799332291;
        AmneziaWgObfuscation otherS1 = awgValues;
        otherS1.initPacketJunkSize = 34;
        QTest::newRow("the server expects another h1") << true << otherH1 << "" << QByteArray("junk 181");
        QTest::newRow("the server expects another s1") << true << otherS1 << "" << QByteArray("junk 181");
        QTest::newRow("the server writes mac1 the plain way") << true << awgValues << "plain-mac1" << QByteArray("response-out");
        QTest::newRow("plain WireGuard to an AmneziaWG server") << false << awgValues << "" << QByteArray("junk 148");
    }

    void wrongValuesNeverHandshake()
    {
        QFETCH(bool, obfuscated);
        QFETCH(AmneziaWgObfuscation, serverValues);
        QFETCH(QString, serverMode);
        QFETCH(QByteArray, serverSaw);
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.serveAmneziaWg(serverValues, serverMode.isEmpty() ? QStringList() : QStringList{serverMode}));
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QProcess* client = bus.startClient(awgConfig(lab, obfuscated ? std::optional(awgValues) : std::nullopt));
        QVERIFY(client);
        const QByteArray outcome = TunnelServiceBus::waitForLine(client, "connect ");
        QVERIFY2(outcome.startsWith("connect failed") && outcome.contains("handshake"), outcome.constData());
        QVERIFY2(lab.amneziaWgServerLog().split('\n').contains(serverSaw), lab.amneziaWgServerLog().constData());
        QCOMPARE(lab.fetch(), QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 5000);
        client->write("quit\n");
    }

    void refusedValues_data()
    {
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<QString>("values"); // jc,jmin,jmax,s1,s2,h1,h2,h3,h4
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("too much junk") << true << "129,40,70,33,57,11,12,13,14" << QByteArray("Error.InvalidObfuscation");
        QTest::newRow("jmin above jmax") << true << "4,80,70,33,57,11,12,13,14" << QByteArray("Error.InvalidObfuscation");
        QTest::newRow("a prefix past 1132") << true << "4,40,70,1133,57,11,12,13,14" << QByteArray("Error.InvalidObfuscation");
        QTest::newRow("equal handshake lengths") << true << "4,40,70,0,56,11,12,13,14" << QByteArray("Error.InvalidObfuscation");
        QTest::newRow("two equal types") << true << "4,40,70,33,57,11,12,11,14" << QByteArray("Error.InvalidObfuscation");
        QTest::newRow("eight values") << true << "4,40,70,33,57,11,12,13" << QByteArray("Error.InvalidObfuscation");
        QTest::newRow("the defaults") << true << "4,40,70,0,0,1,2,3,4" << QByteArray("Error.InvalidObfuscation");
        // polkit first: an unauthorised caller learns nothing about its values.
        QTest::newRow("not authorised, bad values") << false << "129,40,70,33,57,11,12,13,14" << QByteArray("Error.NotAuthorized");
    }

    // The service checks the values itself, after polkit: nothing comes up for refused ones.
    void refusedValues()
    {
        QFETCH(bool, authorized);
        QFETCH(QString, values);
        QFETCH(QByteArray, error);
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(authorized));
        const TunnelConfig config = awgConfig(lab);
        QByteArray answer;
        QVERIFY(bus.callAs(TunnelServiceBus::userUid, "StartObfuscated",
                           {"string:192.168.231.1:51820", "string:" + awgConfigText(config), "boolean:false",
                            "array:uint32:" + values},
                           &answer)
                != 0);
        QVERIFY2(answer.contains(error), answer.constData());
        QCOMPARE(lab.leftovers(), QStringList());
        QCOMPARE(bus.callAs(TunnelServiceBus::userUid, "Status", {}, &answer), 0);
        QVERIFY2(answer.contains("\"disconnected\""), answer.constData());
    }

    // The server answers the first initiation with a cookie reply bound to the relay's mac1: the
    // relay opens it and sends the initiation again, now with mac2, which the server accepts.
    void cookieReplyIsAnsweredWithMac2()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.serveAmneziaWg(awgValues, {"cookie"}));
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QProcess* client = bus.startClient(awgConfig(lab));
        QVERIFY(client);
        QCOMPARE(TunnelServiceBus::waitForLine(client, "connect "), QByteArray("connect ok"));
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        const QList<QByteArray> log = lab.amneziaWgServerLog().split('\n');
        QVERIFY2(log.indexOf("cookie-sent") >= 0 && log.indexOf("cookie-sent") < log.indexOf("mac2 ok")
                     && log.indexOf("mac2 ok") < log.indexOf("initiation"),
                 lab.amneziaWgServerLog().constData());
        QVERIFY(!log.contains("bad-mac2"));
        client->write("quit\n");
        QVERIFY(!TunnelServiceBus::waitForLine(client, "stopped").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 5000);
    }

    // A block that names no exception for the server: the relay's datagrams carry the tunnel's
    // mark and pass, a new handshake too; nothing unmarked leaves on the underlay, and once the
    // tunnel is down an unmarked datagram to the server is refused.
    void killSwitchLetsOnlyTheRelaysMarkedDatagramsOut()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.serveAmneziaWg(awgValues));
        QVERIFY(lab.startCapture());
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QProcess* client = bus.startClient(awgConfig(lab));
        QVERIFY(client);
        QCOMPARE(TunnelServiceBus::waitForLine(client, "connect "), QByteArray("connect ok"));
        QByteArray answer;
        QCOMPARE(bus.callAs(TunnelServiceBus::userUid, "Block", {"array:string:tcp 192.168.231.1 8443", "boolean:false"},
                            &answer),
                 0);
        const QByteArray probe(64, 'x');
        const QStringList unmarked{"python3", "-c",
                                   "import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
                                   "s.sendto(b'x' * 64, ('192.168.231.1', 51820))"};
        // Up: the tunnel takes it.
        QVERIFY(lab.inClient(unmarked));
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        QVERIFY(forceRekey(lab));
        QTRY_COMPARE_WITH_TIMEOUT(countOf(lab.amneziaWgServerLog(), "initiation"), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(lab.fetch(), QByteArray("lumora tunnel ok"), 10000);

        client->write("stop\n");
        QCOMPARE(TunnelServiceBus::waitForLine(client, "stopped"), QByteArray("stopped"));
        QVERIFY(!lab.inClient(unmarked));
        const QList<WireGuardLab::Datagram> captured = lab.takeCapture();
        const AmneziaWgFraming framing(awgValues);
        int initiations = 0;
        for (const WireGuardLab::Datagram& d : captured) {
            if (!d.outgoing)
                continue;
            QVERIFY2(d.payload != probe, "an unmarked datagram left in the clear");
            initiations += framing.wireKind(d.payload) == Message::initiation;
        }
        QCOMPARE(initiations, 2);
        QCOMPARE(bus.callAs(TunnelServiceBus::userUid, "Release", {}, &answer), 0);
        QVERIFY(lab.inClient(unmarked));
        client->write("quit\n");
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 5000);
    }

    // The service dies with the relay running: nothing of the tunnel survives its next start,
    // and the same user connects obfuscated again (to the server by name this time).
    void killedServiceLeavesNoRelay()
    {
        WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.serveAmneziaWg(awgValues));
        // The namespace's own hosts file, seen by what starts in it from now on.
        QFile hosts("/etc/netns/" + lab.clientNamespace() + "/hosts");
        QVERIFY(hosts.open(QIODevice::WriteOnly));
        hosts.write("127.0.0.1 localhost\n192.168.231.1 awg.lumora.test\n");
        hosts.close();
        TunnelServiceBus bus(lab);
        QVERIFY(bus.startBus());
        QVERIFY(bus.startService(true));
        QProcess* client = bus.startClient(awgConfig(lab));
        QVERIFY(client);
        QCOMPARE(TunnelServiceBus::waitForLine(client, "connect "), QByteArray("connect ok"));
        const qint64 killed = bus.service()->processId();
        bus.killService();
        QCOMPARE(udpSocketsOf(lab, killed), QByteArray());
        QVERIFY(bus.startService(true));
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 5000);
        QCOMPARE(udpSocketsOf(lab, bus.service()->processId()), QByteArray());
        client->write("quit\n");
        // Again, with the server given by name: the relay looks it up, as `wg` would.
        TunnelConfig byName = awgConfig(lab);
        byName.serverAddress = "awg.lumora.test";
        QProcess* again = bus.startClient(byName);
        QCOMPARE(TunnelServiceBus::waitForLine(again, "connect "), QByteArray("connect ok"));
        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        again->write("quit\n");
        QVERIFY(!TunnelServiceBus::waitForLine(again, "stopped").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(lab.leftovers(), QStringList(), 5000);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestAmneziaWgService)
#include "tst_amneziawg_service.moc"
