// VLESS for every program through lumora-tunneld: a real v2ray VLESS/WebSocket/TLS server in the
// lab's server namespace, a page beyond it that names the address each connection came from, and
// the service running as root in the client namespace with the app's engine there as an ordinary
// user. Plain programs (curl with no proxy settings, the system resolver) are carried by the core;
// nothing else leaves the client's link; the kill switch, a disconnect, the owner leaving and a
// killed service leave nothing behind. Needs root, the lab's tools, dbus-daemon, v2ray and tcpdump.
#include "test_certificates.h"
#include "test_program.h"
#include "tunnel_service_bus.h"
#include "vless_lab.h"
#include "wireguard_lab.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>

using namespace lumora;
using test::TunnelServiceBus;
using test::VlessLab;
using test::WireGuardLab;

namespace {
const QString beyond = test::VlessLab::beyond();
const quint16 beyondPort = test::VlessLab::beyondPort;
const QString clientAddress = QStringLiteral("192.168.231.2");

QByteArray inVlessClient(const WireGuardLab& lab, const QStringList& command, int* code = nullptr)
{
    QByteArray out;
    const int rc = WireGuardLab::run(QStringList{"ip", "netns", "exec", lab.clientNamespace()} + command, &out);
    if (code)
        *code = rc;
    return out;
}

// What the page beyond says of a connection from the client: "from <address>", or "" when it
// cannot be reached.
QByteArray fetchBeyond(const WireGuardLab& lab)
{
    return inVlessClient(lab, {"env", "-u", "http_proxy", "-u", "all_proxy", "curl", "-s", "-m", "3",
                          QString("http://%1:%2/").arg(beyond).arg(beyondPort)});
}

bool redirectionInPlace(const WireGuardLab& lab)
{
    int code = 0;
    inVlessClient(lab, {"nft", "list", "table", "inet", "lumoravpn_vless"}, &code);
    return code == 0;
}

quint64 inode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

// The cores running under the core's account in the client's namespace, by process id.
QList<pid_t> coresIn(const WireGuardLab& lab)
{
    QList<pid_t> found;
    const passwd* account = ::getpwnam("lumoravpn-core");
    if (!account)
        return found;
    const quint64 ns = inode("/run/netns/" + lab.clientNamespace());
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        struct stat info {};
        if (!numeric || ::stat(QFile::encodeName("/proc/" + entry).constData(), &info) != 0)
            continue;
        if (info.st_uid == account->pw_uid && inode(QString("/proc/%1/ns/net").arg(pid)) == ns)
            found << pid;
    }
    return found;
}

// A packet capture of the client's link (everything but loopback) while it lives.
class Capture {
public:
    explicit Capture(const WireGuardLab& lab) : _file(_dir.filePath("link.pcap"))
    {
        _tcpdump.setProcessChannelMode(QProcess::MergedChannels);
        _tcpdump.start("ip", {"netns", "exec", lab.clientNamespace(), "tcpdump", "-i", "any", "-n", "-U", "-w", _file});
        _tcpdump.waitForStarted();
        _tcpdump.waitForReadyRead(3000); // "listening on any"
    }
    ~Capture() { stop(); }

    // One line per packet on the link, loopback left out: "lmvc… Out IP 192.168.231.2.40412 >
    // 192.168.231.1.8443: Flags ...".
    QStringList packets()
    {
        stop();
        QProcess read;
        read.start("tcpdump", {"-n", "-r", _file});
        read.waitForFinished(10000);
        QStringList lines;
        for (const QString& line : QString::fromUtf8(read.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            const QString packet = line.section(' ', 1).trimmed(); // without the time
            if (!packet.startsWith("lo "))
                lines << packet;
        }
        return lines;
    }

private:
    void stop()
    {
        if (_tcpdump.state() == QProcess::NotRunning)
            return;
        QTest::qWait(300); // the last packets reach the file
        ::kill(pid_t(_tcpdump.processId()), SIGINT);
        _tcpdump.waitForFinished(5000);
    }

    QTemporaryDir _dir;
    QString _file;
    QProcess _tcpdump;
};

bool connectedEverything(QProcess* client)
{
    const QByteArray line = TunnelServiceBus::waitForLine(client, "connect ", 30000);
    if (line != "connect ok everything")
        qWarning() << "the client said:" << line << client->readAllStandardError().right(2000);
    return line == "connect ok everything";
}
} // namespace

class TestVlessService : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (const QString why = VlessLab::missingFacility(); !why.isEmpty())
            LUMORA_SKIP_MISSING("needs root, the lab's tools, dbus-daemon, v2ray and tcpdump: " + why);
    }

    // As an ordinary user: every program is carried by the core, only the core's own connection
    // is on the client's link, and a disconnect leaves no rule, no core and no record.
    void ordinaryUserCarriesEveryProgram()
    {
        VlessLab v;
        QVERIFY(v.setUp());
        QCOMPARE(fetchBeyond(v.lab), "from " + clientAddress.toUtf8()); // directly, before
        QCOMPARE(v.lab.resolve("lumora-check.test"), WireGuardLab::lanAnswer());

        QProcess* client = v.bus.startVlessClient(v.clientArguments());
        QVERIFY(client);
        QVERIFY(connectedEverything(client));
        QVERIFY(redirectionInPlace(v.lab));
        QCOMPARE(coresIn(v.lab).size(), 1);

        Capture capture(v.lab);
        // Plain curl, no proxy settings: it reaches the page from the server's side.
        const QByteArray carried = fetchBeyond(v.lab);
        QVERIFY2(carried.startsWith("from ") && carried != "from " + clientAddress.toUtf8(), carried.constData());
        // The system resolver's query went through the tunnel to the resolver behind it.
        QCOMPARE(v.lab.resolve("lumora-check.test"), WireGuardLab::tunnelAnswer());
        // A datagram elsewhere is refused, not sent.
        inVlessClient(v.lab, {"python3", "-c",
                         "import socket\ns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                         "try: s.sendto(b'leak', ('203.0.113.7', 9999))\nexcept OSError: pass"});
        const QStringList packets = capture.packets();
        QVERIFY2(!packets.isEmpty(), "the capture saw nothing");
        bool coreSeen = false;
        for (const QString& packet : packets) {
            if (packet.startsWith("ARP") || packet.contains("ICMP6") || packet.contains("ip6"))
                continue;
            const bool core = packet.contains("192.168.231.1.8443");
            coreSeen = coreSeen || core;
            QVERIFY2(core, qPrintable("outside the core's connection: " + packet));
        }
        QVERIFY(coreSeen);

        client->write("stop\n");
        QCOMPARE(TunnelServiceBus::waitForLine(client, "stopped"), QByteArray("stopped"));
        QTRY_VERIFY(coresIn(v.lab).isEmpty());
        QVERIFY(!redirectionInPlace(v.lab));
        QCOMPARE(fetchBeyond(v.lab), "from " + clientAddress.toUtf8());
        QCOMPARE(v.lab.resolve("lumora-check.test"), WireGuardLab::lanAnswer());
    }

    // The kill switch on: the core's own connection alone goes out, and while the core is down
    // nothing leaves at all.
    void killSwitchLetsOnlyTheCoreOut()
    {
        VlessLab v;
        QVERIFY(v.setUp());
        QProcess* client = v.bus.startVlessClient(v.clientArguments());
        QVERIFY(client);
        QVERIFY(connectedEverything(client));
        client->write("block\n");
        QCOMPARE(TunnelServiceBus::waitForLine(client, "block "), QByteArray("block ok"));
        QVERIFY(fetchBeyond(v.lab).startsWith("from "));

        const QList<pid_t> cores = coresIn(v.lab);
        QCOMPARE(cores.size(), 1);
        ::kill(cores.first(), SIGKILL);
        QCOMPARE(TunnelServiceBus::waitForLine(client, "status failed"), QByteArray("status failed"));
        QTRY_VERIFY(!redirectionInPlace(v.lab));
        Capture capture(v.lab);
        QCOMPARE(fetchBeyond(v.lab), QByteArray());
        QCOMPARE(v.lab.resolve("lumora-check.test"), QByteArray());
        for (const QString& packet : capture.packets())
            QVERIFY2(packet.startsWith("ARP") || packet.contains("ICMP6") || packet.contains("ip6"),
                     qPrintable("left while blocked: " + packet));
        QCOMPARE(v.bus.callAs(TunnelServiceBus::userUid, "Release"), 0);
    }

    // The owner leaving the bus, and a killed service started again, leave no rule and no core.
    void ownerLossAndKilledServiceLeaveNothing()
    {
        VlessLab v;
        QVERIFY(v.setUp());
        QProcess* client = v.bus.startVlessClient(v.clientArguments());
        QVERIFY(client);
        QVERIFY(connectedEverything(client));
        ::kill(pid_t(client->processId()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!redirectionInPlace(v.lab), 10000);
        QTRY_VERIFY(coresIn(v.lab).isEmpty());
        QCOMPARE(fetchBeyond(v.lab), "from " + clientAddress.toUtf8());

        QProcess* again = v.bus.startVlessClient(v.clientArguments());
        QVERIFY(again);
        QVERIFY(connectedEverything(again));
        v.bus.killService();
        // Until the service is back the machine's traffic still goes into the core (under
        // systemd the unit's end takes the core too); the service's start undoes both.
        QVERIFY(redirectionInPlace(v.lab));
        QVERIFY(v.bus.startService(true));
        QTRY_VERIFY(!redirectionInPlace(v.lab));
        QTRY_VERIFY(coresIn(v.lab).isEmpty());
        QCOMPARE(fetchBeyond(v.lab), "from " + clientAddress.toUtf8());
    }

    // Fields the service will not put into a configuration, nor a wrong id that the server
    // refuses: the call or the connect fails and nothing is left.
    void refusedFields_data()
    {
        QTest::addColumn<QStringList>("arguments");
        const auto call = [](QString server, QString port, QString id, QString sni, QString host, QString path,
                             QString fingerprint, QString dns) {
            return QStringList{"string:" + server, "uint32:" + port, "string:" + id, "string:" + sni,
                               "string:" + host, "string:" + path, "string:" + fingerprint, "string:" + dns};
        };
        const QString id = VlessLab::id();
        QTest::newRow("quote in the path") << call("192.168.231.1", "8443", id, "localhost", "", "/ws\",\"x", "", "");
        QTest::newRow("newline in the sni") << call("192.168.231.1", "8443", id, "local\nhost", "", "/ws", "", "");
        QTest::newRow("option-like server") << call("--config=/tmp/x", "8443", id, "localhost", "", "/ws", "", "");
        QTest::newRow("not an id") << call("192.168.231.1", "8443", "me", "localhost", "", "/ws", "", "");
        QTest::newRow("port out of range") << call("192.168.231.1", "70000", id, "localhost", "", "/ws", "", "");
        QTest::newRow("unknown fingerprint") << call("192.168.231.1", "8443", id, "localhost", "", "/ws", "-v", "");
        QTest::newRow("dns by name") << call("192.168.231.1", "8443", id, "localhost", "", "/ws", "", "dns.test");
    }
    void refusedFields()
    {
        QFETCH(QStringList, arguments);
        VlessLab v;
        QVERIFY(v.setUp());
        QByteArray said;
        QVERIFY(v.bus.callAs(TunnelServiceBus::userUid, "StartVless", arguments, &said) != 0);
        QVERIFY2(said.contains("com.lumoravpn.Tunnel1.Error.InvalidConfig"), said.constData());
        QVERIFY(!redirectionInPlace(v.lab));
        QVERIFY(coresIn(v.lab).isEmpty());
    }

    void wrongIdFailsTheConnect()
    {
        VlessLab v;
        QVERIFY(v.setUp());
        QProcess* client = v.bus.startVlessClient(v.clientArguments("0d4c2a3e-1111-4222-8333-944455556666"));
        QVERIFY(client);
        const QByteArray line = TunnelServiceBus::waitForLine(client, "connect ", 30000);
        QVERIFY2(line.startsWith("connect failed "), line.constData());
        QTRY_VERIFY(!redirectionInPlace(v.lab));
        QTRY_VERIFY(coresIn(v.lab).isEmpty());
    }
};

LUMORA_TEST_GUILESS_MAIN(TestVlessService)
#include "tst_vless_service.moc"
