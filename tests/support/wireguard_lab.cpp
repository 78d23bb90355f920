#include "wireguard_lab.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::test {

namespace {
// A file that cannot be opened reads as empty, so callers cannot tell a missing file from an empty
// one.
QByteArray labFileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// The tag keeps names of different test processes apart and short: process 1234567 gets the tag
// 34567 and the interface "lmvs34567", nine characters, where Linux allows fifteen for an
// interface name.
WireGuardLab::WireGuardLab()
    : _tag(QString::number(getpid() % 100000)), _server("lmsrv" + _tag), _client("lmcli" + _tag),
      _attacker("lmatk" + _tag),
      // Not "wg0": wireguard-go's control socket is per name and shared by every namespace.
      _serverIf("lmwg" + _tag), _serverVeth("lmvs" + _tag)
{
}

WireGuardLab::~WireGuardLab()
{
    // `ip netns exec` replaces itself with the command it is given, so these signals reach the
    // tool itself. It gets two seconds to end by itself before it is killed.
    for (QProcess* p : _processes) {
        p->terminate();
        if (!p->waitForFinished(2000)) {
            p->kill();
            p->waitForFinished(2000);
        }
        delete p;
    }
    // The third namespace exists only after joinHostileLan(). For a namespace that is not there
    // both `ip` commands fail, and their results are ignored.
    for (const QString& ns : {_client, _server, _attacker}) {
        // Deleting a namespace does not stop wireguard-go, so end whatever still runs in it.
        QByteArray pids;
        run({"ip", "netns", "pids", ns}, &pids);
        for (const QByteArray& pid : pids.split('\n')) {
            // Empty output splits into one empty item, which toInt() turns into 0. Passing that on
            // would send SIGTERM to the test's own process group.
            if (pid.toInt() > 0)
                ::kill(pid.toInt(), SIGTERM);
        }
        run({"ip", "netns", "del", ns});
    }
    // The socket and the folder below are files on the machine's file system, so deleting the
    // namespaces does not remove them.
    QFile::remove("/var/run/wireguard/" + _serverIf + ".sock");
    QDir("/etc/netns/" + _client).removeRecursively();
}

// Returns the exit code, or -1 when the command cannot start, crashes or exceeds `limitMs`.
// `output` receives trimmed standard output even when the command exits with an error, but stays
// untouched after a timeout.
int WireGuardLab::run(const QStringList& command, QByteArray* output, int limitMs)
{
    QProcess p;
    p.start(command.first(), command.mid(1));
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = p.readAllStandardOutput().trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString WireGuardLab::missingFacility()
{
    if (geteuid() != 0)
        return "not running as root";
    if (!QFile::exists("/dev/net/tun"))
        return "no /dev/net/tun";
    for (const char* tool : {"wg-quick", "wg", "wireguard-go", "ip", "curl", "python3", "nft"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString("%1 is not installed").arg(tool);
    }
    return {};
}

QString WireGuardLab::missingHostileLanFacility()
{
    for (const char* tool : {"busybox", "tcpdump", "arping"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString("%1 is not installed").arg(tool);
    }
    return {};
}

bool WireGuardLab::in(const QString& ns, const QStringList& command) const
{
    return run(QStringList{"ip", "netns", "exec", ns} + command) == 0;
}

// The process stays in `_processes` even when nullptr is returned, so callers must not delete it.
// Its output goes to the null device, because nothing reads it and a full pipe would stall a
// long-running program.
QProcess* WireGuardLab::start(const QString& ns, const QStringList& command)
{
    auto* p = new QProcess;
    _processes << p;
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start("ip", QStringList{"netns", "exec", ns} + command);
    return p->waitForStarted(5000) ? p : nullptr;
}

// The QFile closes and flushes when it goes out of scope, so a program started with the returned
// path finds the whole content. A file of the same name is overwritten.
QString WireGuardLab::writeFile(const QString& name, const QByteArray& value)
{
    const QString path = _dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(value);
    return path;
}

bool WireGuardLab::setUp()
{
    QByteArray serverPrivate, clientPrivate;
    run({"wg", "genkey"}, &serverPrivate);
    run({"wg", "genkey"}, &clientPrivate);
    QProcess pub;
    for (auto [priv, out] : {std::pair{serverPrivate, &_serverPublic}, std::pair{clientPrivate, &_clientPublic}}) {
        pub.start("wg", {"pubkey"});
        pub.write(priv + "\n");
        // `wg pubkey` reads the private key from standard input and needs the end of input to
        // finish. Without this the wait below would run into its limit.
        pub.closeWriteChannel();
        pub.waitForFinished(5000);
        *out = QString::fromLatin1(pub.readAllStandardOutput().trimmed());
    }
    _clientPrivate = QString::fromLatin1(clientPrivate);
    const QString vethC = "lmvc" + _tag, vethS = _serverVeth;
    // The chain stops at the first failure. Both ends of the veth pair are created in the test's
    // own namespace and then moved. Moving an interface clears its addresses and takes it down, so
    // addresses and link state are set after the move.
    const bool linked = run({"ip", "netns", "add", _server}) == 0 && run({"ip", "netns", "add", _client}) == 0
        && run({"ip", "link", "add", vethC, "type", "veth", "peer", "name", vethS}) == 0
        && run({"ip", "link", "set", vethC, "netns", _client}) == 0
        && run({"ip", "link", "set", vethS, "netns", _server}) == 0
        && in(_server, {"ip", "addr", "add", "192.168.231.1/24", "dev", vethS})
        && in(_client, {"ip", "addr", "add", "192.168.231.2/24", "dev", vethC})
        && in(_server, {"ip", "link", "set", vethS, "up"}) && in(_client, {"ip", "link", "set", vethC, "up"})
        && in(_server, {"ip", "link", "set", "lo", "up"}) && in(_client, {"ip", "link", "set", "lo", "up"});
    // With -f wireguard-go stays in the foreground and remains a child of this process, which lets
    // the destructor end it through `_processes`.
    if (!linked || !start(_server, {"wireguard-go", "-f", _serverIf}))
        return false;
    // The client's own resolv.conf, mounted over /etc/resolv.conf for its programs: nothing
    // that runs there can touch the machine's file.
    QDir().mkpath("/etc/netns/" + _client);
    QFile resolvConf(resolvConfPath());
    if (!resolvConf.open(QIODevice::WriteOnly) || resolvConf.write(lanResolvConf()) < 0)
        return false;
    resolvConf.close();
    // `wg set` talks to wireguard-go through this socket, so it must exist first. The wait lasts
    // about 5 seconds (250 times 20 ms); if the socket does not appear, the `wg set` below fails
    // and setUp() returns false.
    for (int i = 0; i < 250 && !QFile::exists("/var/run/wireguard/" + _serverIf + ".sock"); ++i)
        QThread::msleep(20);
    const bool peer = in(_server, {"wg", "set", _serverIf, "private-key", writeFile("server.key", serverPrivate + "\n"),
                                   "listen-port", "51820", "peer", _clientPublic, "allowed-ips", "10.99.0.2/32"})
        && in(_server, {"ip", "addr", "add", "10.99.0.1/24", "dev", _serverIf})
        && in(_server, {"ip", "link", "set", _serverIf, "up"});
    if (!peer)
        return false;
    if (!startResolver("10.99.0.1", tunnelAnswer()) || !startResolver("192.168.231.1", lanAnswer()))
        return false;
    writeFile("index.html", "lumora tunnel ok");
    if (!start(_server, {"python3", "-m", "http.server", "8080", "--bind", "10.99.0.1", "--directory", _dir.path()}))
        return false;
    // The request is made from the server namespace itself. Success means that the page server is
    // up and says nothing about the client's tunnel, which does not exist yet.
    for (int i = 0; i < 200; ++i) {
        if (in(_server, {"curl", "-s", "-m", "1", "-o", "/dev/null", "http://10.99.0.1:8080/index.html"}))
            return true;
        QThread::msleep(30);
    }
    return false;
}

// The rules go in through standard input, and closing the channel tells nft that they are
// complete. nft applies such input as one transaction, so a rule it rejects leaves no part of the
// set behind.
bool WireGuardLab::nft(const QByteArray& rules)
{
    QProcess p;
    p.start("ip", {"netns", "exec", _server, "nft", "-f", "-"});
    if (!p.waitForStarted(5000))
        return false;
    p.write(rules);
    p.closeWriteChannel();
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Dropped before the redirection of the second path has rewritten its datagrams' port.
bool WireGuardLab::silenceServerPort(bool silent)
{
    // In prerouting the chain with the lower priority number runs first, and `dstnat` stands for
    // -100. At -150 a datagram sent to the second port still carries that port and passes, while
    // one sent straight to `serverPort` is dropped. The separate table lets the block be lifted
    // without touching the second path. Deleting it when it was not added fails and returns false.
    const QByteArray table = "table inet lumora_lab_silence";
    if (!silent)
        return nft("delete " + table + "\n");
    return nft(table + " {\n chain silenced { type filter hook prerouting priority -150; udp dport "
               + QByteArray::number(serverPort) + " drop; }\n}\n");
}

// The server keeps listening on one port; the kernel rewrites the destination of datagrams sent to
// `port`. Connection tracking reverses this for the replies, so the client sees them come from the
// port it addressed.
bool WireGuardLab::openSecondPath(quint16 port)
{
    return nft("table inet lumora_lab_path {\n chain second_path { type nat hook prerouting priority dstnat; udp dport "
               + QByteArray::number(port) + " redirect to :" + QByteArray::number(serverPort) + "; }\n}\n");
}

bool WireGuardLab::serveOutside(const QString& address, quint16 port)
{
    if (!address.startsWith("192.168.231.")) {
        // A repeated call for the same address makes this command fail. That is ignored, since the
        // page server needs the address to be there, however it came.
        in(_server, {"ip", "addr", "add", address + "/32", "dev", _serverVeth});
        // The default route, as on a LAN with a gateway: a narrower route would pass the tunnel by.
        in(_client, {"ip", "route", "replace", "default", "via", "192.168.231.1"});
    }
    QDir().mkpath(_dir.filePath("outside"));
    QFile page(_dir.filePath("outside/index.html"));
    if (!page.open(QIODevice::WriteOnly) || page.write("outside ok") < 0)
        return false;
    page.close();
    if (!start(_server, {"python3", "-m", "http.server", QString::number(port), "--bind", address, "--directory",
                         _dir.filePath("outside")}))
        return false;
    for (int i = 0; i < 200; ++i) {
        if (in(_server, {"curl", "-s", "-m", "1", "-o", "/dev/null", QString("http://%1:%2/").arg(address).arg(port)}))
            return true;
        QThread::msleep(30);
    }
    return false;
}

// Returns curl's exit code, for example 28 when the 3 seconds run out, or -1 from run(). Without
// curl's -f option an HTTP error page also counts as 0, so a test that cares about the content has
// to look at `page`.
int WireGuardLab::fetchOutside(const QString& address, quint16 port, QByteArray* page) const
{
    return run({"ip", "netns", "exec", _client, "curl", "-s", "-m", "3", QString("http://%1:%2/").arg(address).arg(port)},
               page);
}

bool WireGuardLab::serveWhoAmI(const QString& address, quint16 port)
{
    // The address decides where the server runs: attackerAddress() belongs to the third namespace
    // and needs joinHostileLan() first, while other addresses are served from the server
    // namespace. Those outside 192.168.231.x are first added there, and the client's default route
    // is pointed at the server.
    const bool onLan = address == attackerAddress();
    if (!onLan && !address.startsWith("192.168.231.")) {
        in(_server, {"ip", "addr", "add", address + "/32", "dev", _serverVeth});
        in(_client, {"ip", "route", "replace", "default", "via", "192.168.231.1"});
    }
    const QString script = writeFile("whoami.py", R"(import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((sys.argv[1], int(sys.argv[2])))
s.listen(16)
while True:
    c, peer = s.accept()
    try:
        c.settimeout(2)
        c.recv(1024)
        body = peer[0].encode()
        c.sendall(b'HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n' % len(body) + body)
    except OSError:
        pass
    c.close()
)");
    const QString ns = onLan ? _attacker : _server;
    if (!start(ns, {"python3", script, address, QString::number(port)}))
        return false;
    // The probe connects and closes without sending a request. The script copes with that: recv()
    // returns nothing, and an error from sendall() is caught, so its loop goes on to the next
    // connection.
    const QString probe = QString("import socket; socket.create_connection(('%1', %2), 1).close()").arg(address).arg(port);
    for (int i = 0; i < 200; ++i) {
        if (in(ns, {"python3", "-c", probe}))
            return true;
        QThread::msleep(30);
    }
    return false;
}

bool WireGuardLab::startCapture(const QString& ns, const QString& interface, const QString& filter, const QString& file)
{
    // -Z root: tcpdump otherwise drops to a user that cannot write into the lab's folder.
    if (!start(ns, {"tcpdump", "-i", interface, "-n", "-U", "-Z", "root", "-w", _dir.filePath(file), filter}))
        return false;
    // -U writes each packet to the file as it arrives, so the capture can be read while tcpdump
    // still runs, as capturedBeyondDhcp() and serverCapture() do.
    for (int i = 0; i < 250; ++i) {
        if (QFileInfo(_dir.filePath(file)).size() >= 24) // the file's header: the capture runs
            return true;
        QThread::msleep(20);
    }
    return false;
}

bool WireGuardLab::joinHostileLan()
{
    // `lmla` is the client's end and `lmlb` the other one. lanArpAnswers(), lanNeighbourAnswers()
    // and clientLanLinkLocal() build the same names again, so a change here has to be made there
    // too.
    const QString lanC = "lmla" + _tag, lanA = "lmlb" + _tag;
    const bool linked = run({"ip", "netns", "add", _attacker}) == 0
        && run({"ip", "link", "add", lanC, "type", "veth", "peer", "name", lanA}) == 0
        && run({"ip", "link", "set", lanC, "netns", _client}) == 0
        && run({"ip", "link", "set", lanA, "netns", _attacker}) == 0
        && in(_attacker, {"ip", "addr", "add", attackerAddress() + "/24", "dev", lanA})
        && in(_attacker, {"ip", "-6", "addr", "add", "fd66::1/64", "dev", lanA, "nodad"})
        && in(_attacker, {"ip", "link", "set", lanA, "up"}) && in(_attacker, {"ip", "link", "set", "lo", "up"})
        && in(_client, {"ip", "link", "set", lanC, "up"});
    // The capture starts before the DHCP exchange, so it covers the client's first IPv4 and ARP
    // packets on this LAN. IPv6 is outside the filter, so capturedBeyondDhcp() says nothing about
    // it.
    if (!linked || !startCapture(_attacker, lanA, "ip or arp", "lan.pcap"))
        return false;
    const QString config = writeFile("udhcpd.conf", QString("start 198.51.100.50\nend 198.51.100.59\ninterface %1\n"
                                                            "lease_file %2\npidfile %3\nopt subnet 255.255.255.0\n"
                                                            "opt router %4\nopt lease 3600\n"
                                                            "opt staticroutes 0.0.0.0/1 %4 128.0.0.0/1 %4\n")
                                                        .arg(lanA, _dir.filePath("udhcpd.leases"),
                                                             _dir.filePath("udhcpd.pid"), attackerAddress())
                                                        .toUtf8());
    writeFile("udhcpd.leases", {});
    if (!start(_attacker, {"busybox", "udhcpd", "-f", config}))
        return false;
    // The client's hook: the address, then the classless routes (which, present, replace the router).
    const QString hook = writeFile("udhcpc-hook.py", R"(#!/usr/bin/python3
import ipaddress, os, subprocess, sys
if sys.argv[1] in ('bound', 'renew'):
    dev = os.environ['interface']
    prefix = ipaddress.IPv4Network('0.0.0.0/' + os.environ['subnet']).prefixlen
    subprocess.run(['ip', 'addr', 'replace', '%s/%d' % (os.environ['ip'], prefix), 'dev', dev], check=True)
    routes = os.environ.get('staticroutes', '').split()
    for net, via in zip(routes[0::2], routes[1::2]):
        subprocess.run(['ip', 'route', 'replace', net, 'via', via, 'dev', dev], check=True)
)");
    // udhcpc executes the hook as a program, so the file needs the execute bit that writeFile()
    // does not set.
    QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // With -q udhcpc exits once it has a lease and with -n it fails when it gets none, so its exit
    // code is the result of the method. Five tries one second apart fit well within the 20 seconds
    // allowed. -O asks for the static routes, which udhcpc does not request by default.
    return run({"ip", "netns", "exec", _client, "busybox", "udhcpc", "-i", lanC, "-f", "-q", "-n", "-t", "5", "-T", "1",
                "-O", "staticroutes", "-s", hook},
               nullptr, 20000)
        == 0;
}

QStringList WireGuardLab::capturedBeyondDhcp() const
{
    QByteArray text;
    run({"tcpdump", "-n", "-t", "-r", _dir.filePath("lan.pcap")}, &text);
    QStringList beyond;
    for (const QByteArray& line : text.split('\n')) {
        const QString packet = QString::fromLatin1(line.trimmed());
        const bool dhcp = packet.contains("BOOTP/DHCP");
        const bool asked = packet.startsWith("ARP, Request") && packet.contains("tell " + attackerAddress() + ",");
        const bool answered = packet.startsWith("ARP, Reply") && !packet.startsWith("ARP, Reply 10.99.");
        if (!packet.isEmpty() && !dhcp && !asked && !answered)
            beyond << packet;
    }
    return beyond;
}

bool WireGuardLab::lanArpAnswers(const QString& address) const
{
    return in(_attacker, {"arping", "-c", "2", "-w", "2", "-I", "lmlb" + _tag, address});
}

// The script sends type 135 and waits for type 136 naming the same target. The hop limit must be
// 255, or receivers discard the message; the checksum stays 0 because the kernel fills it in for
// raw ICMPv6 sockets. The group comes from the target's last three bytes: fe80::1234:5678 gives
// ff02::1:ff34:5678. Each of the two attempts listens until a second passes without a packet.
bool WireGuardLab::lanNeighbourAnswers(const QString& address)
{
    // A solicitation to the target's solicited-node group, as a host resolving it sends one.
    const QString script = writeFile("solicit.py", R"(import select, socket, struct, sys
target = socket.inet_pton(socket.AF_INET6, sys.argv[1])
index = socket.if_nametoindex(sys.argv[2])
s = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_HOPS, 255)
s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_IF, index)
mac = bytes(int(x, 16) for x in open('/sys/class/net/%s/address' % sys.argv[2]).read().strip().split(':'))
message = struct.pack('!BBHI', 135, 0, 0, 0) + target + struct.pack('!BB', 1, 1) + mac
group = 'ff02::1:ff%02x:%02x%02x' % (target[13], target[14], target[15])
for attempt in range(2):
    s.sendto(message, (group, 0, 0, index))
    while select.select([s], [], [], 1.0)[0]:
        data = s.recv(2048)
        if data[0] == 136 and data[8:24] == target:
            sys.exit(0)
sys.exit(1)
)");
    return in(_attacker, {"python3", script, address, "lmlb" + _tag});
}

QString WireGuardLab::clientLanLinkLocal() const
{
    QByteArray out;
    run({"ip", "netns", "exec", _client, "ip", "-6", "-o", "addr", "show", "dev", "lmla" + _tag, "scope", "link"}, &out);
    // The one-line format reads like "5: lmla34567 inet6 fe80::1/64 scope link", so the address is
    // the word after "inet6", up to the slash. Without a link-local address the word is missing
    // and the result is empty.
    const QList<QByteArray> words = out.simplified().split(' ');
    const qsizetype inet6 = words.indexOf("inet6");
    return inet6 >= 0 && inet6 + 1 < words.size() ? QString::fromLatin1(words[inet6 + 1]).section('/', 0, 0) : QString();
}

bool WireGuardLab::captureAtServer(const QString& filter)
{
    return startCapture(_server, _serverVeth, filter, "server.pcap");
}

QByteArray WireGuardLab::serverCapture() const
{
    QByteArray text;
    // -A prints the payloads as text, so a test can search the result for content that crossed the
    // link in the clear.
    run({"tcpdump", "-n", "-t", "-A", "-r", _dir.filePath("server.pcap")}, &text);
    return text;
}

// A resolver of a few lines: every A question gets `answer`, every other question no answer.
bool WireGuardLab::startResolver(const QString& address, const QByteArray& answer)
{
    // The script skips the 12-byte header and walks the name label by label. For "a.bc" the index
    // goes 12, 14, 17, where the zero byte ends the name; the type is at 18 to 19 and the question
    // ends before 22. The answer's name, c0 0c, is a pointer back to offset 12. Questions of other
    // types get a successful reply with no records, so the asking program need not wait for a
    // timeout.
    const QString script = writeFile("resolver.py", R"(import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 53))
ip = bytes(int(x) for x in sys.argv[2].split('.'))
while True:
    q, peer = s.recvfrom(512)
    i = 12
    while q[i] != 0:
        i += 1 + q[i]
    qtype = q[i + 1:i + 3]
    a = qtype == b'\x00\x01'
    reply = q[:2] + b'\x81\x80' + q[4:6] + (b'\x00\x01' if a else b'\x00\x00') + b'\x00\x00\x00\x00' + q[12:i + 5]
    if a:
        reply += b'\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04' + ip
    s.sendto(reply, peer)
)");
    return start(_server, {"python3", script, address, QString::fromLatin1(answer)}) != nullptr;
}

QByteArray WireGuardLab::resolve(const QString& name) const
{
    QByteArray out;
    // getent looks names up through the system's resolver, so it uses the resolv.conf mounted for
    // the client. The address is the first word of its output; a failed lookup gives an empty
    // result.
    run({"ip", "netns", "exec", _client, "getent", "ahostsv4", name}, &out, 5000);
    return out.split(' ').value(0).trimmed();
}

// Valid only after setUp() has made the keys. It stays usable after serveAmneziaWg(), which takes
// over the same address and port.
TunnelConfig WireGuardLab::clientConfig() const
{
    TunnelConfig config;
    config.serverAddress = "192.168.231.1";
    config.serverPort = 51820;
    config.serverPublicKey = _serverPublic;
    config.privateKey = _clientPrivate;
    config.tunnelIp = "10.99.0.2/32";
    config.allowedIps = "0.0.0.0/0";
    return config;
}

QByteArray WireGuardLab::fetch() const
{
    QByteArray out;
    run({"ip", "netns", "exec", _client, "curl", "-s", "-m", "2", "http://10.99.0.1:8080/index.html"}, &out);
    return out;
}

QStringList WireGuardLab::leftovers() const
{
    QStringList found;
    const QString ns = _client;
    // Hides the member in() within this method and returns the exit code instead of a bool.
    // Success is therefore `== 0`; a bare `if (in(...))` would mean the opposite here.
    const auto in = [&](const QStringList& command, QByteArray* out = nullptr) {
        return run(QStringList{"ip", "netns", "exec", ns} + command, out);
    };
    if (in({"ip", "link", "show", "dev", "lumora0"}) == 0)
        found << "interface lumora0";
    // Rules are matched by priority, and the colon keeps the number from matching elsewhere in a
    // line. A table that does not exist prints its error to standard error, so `routes` stays
    // empty and counts as nothing left.
    for (const QString family : {"-4", "-6"}) {
        QByteArray rules, routes;
        in({"ip", family, "rule", "show"}, &rules);
        if (rules.contains("19540:") || rules.contains("19541:"))
            found << "policy rules " + family;
        in({"ip", family, "route", "show", "table", "19542"}, &routes);
        if (!routes.isEmpty())
            found << "routes in table 19542 " + family;
    }
    if (in({"nft", "list", "table", "arp", "lumoravpn"}) == 0)
        found << "ARP guard table";
    QByteArray mark;
    in({"cat", "/proc/sys/net/ipv4/conf/all/src_valid_mark"}, &mark);
    // Compared with the text "0", so a value that could not be read is reported as well.
    if (mark != "0")
        found << "src_valid_mark " + QString::fromLatin1(mark);
    QByteArray pids;
    run({"ip", "netns", "pids", ns}, &pids);
    for (const QByteArray& pid : pids.split('\n')) {
        const QByteArray cmdline = labFileText("/proc/" + QString::fromLatin1(pid.trimmed()) + "/cmdline");
        // The name lumora0 tells the client's wireguard-go from others. The check for an empty pid
        // matters: the path would become /proc//cmdline, which is the kernel's own command line
        // and not that of a process.
        if (!pid.trimmed().isEmpty() && cmdline.contains("wireguard-go") && cmdline.contains("lumora0"))
            found << "wireguard-go " + QString::fromLatin1(pid.trimmed());
    }
    if (labFileText(resolvConfPath()) != lanResolvConf())
        found << "resolv.conf: " + QString::fromLatin1(labFileText(resolvConfPath()));
    struct stat info {};
    // The record's name contains the inode of the namespace file, which identifies the namespace:
    // inode 4026532567 gives tunnel-net4026532567-lumora0.json. The lookup therefore has to happen
    // before the destructor deletes the namespace.
    if (::stat(QFile::encodeName("/run/netns/" + ns).constData(), &info) == 0) {
        const QString record = QString("/run/lumoravpn/tunnel-net%1-lumora0.json").arg(quint64(info.st_ino));
        if (QFileInfo::exists(record))
            found << "record " + record;
    }
    return found;
}

} // namespace lumora::test

namespace lumora::test {

namespace {
// The server's side of AmneziaWG 1.0, from the format alone: BLAKE2s from hashlib, HChaCha20
// written out, ChaCha20-Poly1305 from python3-cryptography.
const char* const amneziaWgServerScript = R"(import base64, hashlib, os, select, socket, struct, sys
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
(listen, port, wg_port, server_pub, client_pub, jc, jmin, jmax, s1, s2, h1, h2, h3, h4, modes, log_path) = sys.argv[1:]
port, wg_port = int(port), int(wg_port)
jc, jmin, jmax, s1, s2, h1, h2, h3, h4 = (int(v) for v in (jc, jmin, jmax, s1, s2, h1, h2, h3, h4))
modes = modes.split(',')
log = open(log_path, 'a', buffering=1)
M = 0xffffffff
def blake2s(data): return hashlib.blake2s(data).digest()
def mac(key, data): return hashlib.blake2s(data, key=key, digest_size=16).digest()
server_pub, client_pub = base64.b64decode(server_pub), base64.b64decode(client_pub)
to_server, to_client = blake2s(b'mac1----' + server_pub), blake2s(b'mac1----' + client_pub)
cookie_key = blake2s(b'cookie--' + server_pub)
def rotl(v, n): return ((v << n) & M) | (v >> (32 - n))
def hchacha20(key, nonce):
    s = [0x61707865, 0x3320646e, 0x79622d32, 0x6b206574] + list(struct.unpack('<8I', key)) + list(struct.unpack('<4I', nonce))
    def qr(a, b, c, d):
        s[a] = (s[a] + s[b]) & M; s[d] = rotl(s[d] ^ s[a], 16)
        s[c] = (s[c] + s[d]) & M; s[b] = rotl(s[b] ^ s[c], 12)
        s[a] = (s[a] + s[b]) & M; s[d] = rotl(s[d] ^ s[a], 8)
        s[c] = (s[c] + s[d]) & M; s[b] = rotl(s[b] ^ s[c], 7)
    for _ in range(10):
        qr(0, 4, 8, 12); qr(1, 5, 9, 13); qr(2, 6, 10, 14); qr(3, 7, 11, 15)
        qr(0, 5, 10, 15); qr(1, 6, 11, 12); qr(2, 7, 8, 13); qr(3, 4, 9, 14)
    return struct.pack('<8I', *(s[0:4] + s[12:16]))
def xseal(key, nonce, plain, ad):
    return ChaCha20Poly1305(hchacha20(key, nonce[:16])).encrypt(b'\0' * 4 + nonce[16:], plain, ad)
def u32(d, at): return struct.unpack_from('<I', d, at)[0]
outer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); outer.bind((listen, port))
inner = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); inner.bind(('127.0.0.1', 0))
wg = ('127.0.0.1', wg_port)
client = None
cookie = os.urandom(16)
cookie_sent = False
while True:
    ready, _, _ = select.select([outer, inner], [], [])
    if outer in ready:
        d, peer = outer.recvfrom(65536)
        n = len(d)
        if n == s1 + 148 and u32(d, s1) == h1:
            m = d[s1:]
            if mac(to_server, m[:116]) != m[116:132]:
                log.write('bad-mac1 initiation\n'); continue
            if 'cookie' in modes:
                if not cookie_sent:
                    nonce = os.urandom(24)
                    outer.sendto(struct.pack('<I', h3) + m[4:8] + nonce + xseal(cookie_key, nonce, cookie, m[116:132]), peer)
                    cookie_sent = True
                    log.write('cookie-sent\n'); continue
                if mac(cookie, m[:132]) != m[132:148]:
                    log.write('bad-mac2\n'); continue
                log.write('mac2 ok\n')
            client = peer
            plain = struct.pack('<I', 1) + m[4:116]
            inner.sendto(plain + mac(to_server, plain) + b'\0' * 16, wg)
            log.write('initiation\n')
        elif n == s2 + 92 and u32(d, s2) == h2:
            m = d[s2:]
            if mac(to_server, m[:60]) != m[60:76]:
                log.write('bad-mac1 response\n'); continue
            plain = struct.pack('<I', 2) + m[4:60]
            inner.sendto(plain + mac(to_server, plain) + b'\0' * 16, wg)
            log.write('response\n')
        elif n == 64 and u32(d, 0) == h3:
            log.write('cookie-reply\n')
        elif n >= 32 and u32(d, 0) == h4:
            if peer == client:
                inner.sendto(struct.pack('<I', 4) + d[4:], wg)
        else:
            log.write('junk %d\n' % n)
    if inner in ready:
        d, _ = inner.recvfrom(65536)
        if client is None or len(d) < 4:
            continue
        t = u32(d, 0)
        if t == 1 and len(d) == 148:
            for _ in range(jc):
                outer.sendto(os.urandom(jmin + int.from_bytes(os.urandom(2), 'little') % (jmax - jmin + 1)), client)
            m = struct.pack('<I', h1) + d[4:116]
            outer.sendto(os.urandom(s1) + m + mac(to_client, m) + b'\0' * 16, client)
            log.write('initiation-out\n')
        elif t == 2 and len(d) == 92:
            m = struct.pack('<I', h2) + d[4:60]
            covered = struct.pack('<I', 2) + d[4:60] if 'plain-mac1' in modes else m
            outer.sendto(os.urandom(s2) + m + mac(to_client, covered) + b'\0' * 16, client)
            log.write('response-out\n')
        elif t == 4:
            outer.sendto(struct.pack('<I', h4) + d[4:], client)
)";

// Each byte is made unsigned before it is widened, since a plain char of 0xd4 may otherwise extend
// to 0xffffffd4. The bytes d4 c3 b2 a1 give 0xa1b2c3d4. The caller makes sure that four bytes are
// there from `at` on.
quint32 littleEndian32(const QByteArray& data, qsizetype at)
{
    return quint32(quint8(data[at])) | quint32(quint8(data[at + 1])) << 8 | quint32(quint8(data[at + 2])) << 16
        | quint32(quint8(data[at + 3])) << 24;
}
} // namespace

// wireguard-go moves to port 51821 first, which frees 51820 for the script. The script turns
// arriving messages into plain WireGuard, passes them on over loopback and converts the answers
// back. It recomputes mac1 each time, because that covers the changed type field. With `s1` at 15,
// an initiation is expected at 163 bytes, 15 of padding and 148 of message. The mode "cookie"
// answers the first initiation with a cookie and then insists on mac2; "plain-mac1" computes the
// response's mac1 over the standard type number.
bool WireGuardLab::serveAmneziaWg(const AmneziaWgObfuscation& values, const QStringList& modes)
{
    if (!in(_server, {"wg", "set", _serverIf, "listen-port", "51821"}))
        return false;
    const QString script = writeFile("amneziawg_server.py", amneziaWgServerScript);
    QStringList command{"python3", script, "192.168.231.1", "51820", "51821", _serverPublic, _clientPublic};
    // The script unpacks exactly sixteen arguments by position, so toList() must yield nine values
    // in the order jc, jmin, jmax, s1, s2, h1 to h4. Another count ends the script at its start,
    // and the wait below then fails.
    for (const uint value : values.toList())
        command << QString::number(value);
    // "none" matches no mode the script checks for, so it stands for an empty list.
    command << (modes.isEmpty() ? QString("none") : modes.join(',')) << _dir.filePath("amneziawg_server.log");
    if (!start(_server, command))
        return false;
    // Ready once its port is taken.
    for (int i = 0; i < 200; ++i) {
        // -H leaves out the header line, so output of any kind means that a socket holds the port.
        QByteArray sockets;
        run({"ip", "netns", "exec", _server, "ss", "-Hunl", "sport", "=", ":51820"}, &sockets);
        if (!sockets.isEmpty())
            return true;
        QThread::msleep(20);
    }
    return false;
}

QByteArray WireGuardLab::amneziaWgServerLog() const { return labFileText(_dir.filePath("amneziawg_server.log")); }

bool WireGuardLab::startCapture()
{
    const QString file = _dir.filePath("underlay.pcap");
    // Immediate mode: otherwise the kernel hands packets over in blocks, and a block not yet full
    // when tcpdump is stopped is lost.
    _capture = start(_client, {"tcpdump", "-i", "lmvc" + _tag, "--immediate-mode", "-Z", "root", "-U", "-n", "-w", file, "udp"});
    // `_capture` is null when tcpdump did not start; the loop is then skipped and the method
    // returns false. Otherwise takeCapture() uses the pointer later to stop this process.
    for (int i = 0; _capture && i < 250; ++i) {
        if (QFileInfo(file).size() >= 24) {
            // The file header is written before the interface is open: give it a moment more.
            QThread::msleep(200);
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

// The pcap file, Ethernet and IPv4 only: the lab's LAN is nothing else.
QList<WireGuardLab::Datagram> WireGuardLab::takeCapture()
{
    QList<Datagram> datagrams;
    if (!_capture)
        return datagrams;
    // The pause lets tcpdump write the last packets, and the wait after terminate() makes sure
    // that the file is complete before it is read. The process object stays in `_processes` for
    // the destructor to delete.
    QThread::msleep(200);
    _capture->terminate();
    _capture->waitForFinished(3000);
    const QByteArray file = labFileText(_dir.filePath("underlay.pcap"));
    // Accepts a little-endian pcap file with microsecond timestamps whose link type, at offset 20,
    // is 1 for Ethernet. Other content gives an empty list, since the offsets below would not fit
    // it.
    if (file.size() < 24 || littleEndian32(file, 0) != 0xa1b2c3d4 || littleEndian32(file, 20) != 1)
        return datagrams;
    // Each record has a 16-byte header with the captured length at offset 8. A first frame of 134
    // bytes starts at 40, and the next record at 174.
    for (qsizetype at = 24; at + 16 <= file.size();) {
        const qsizetype size = littleEndian32(file, at + 8);
        const QByteArray frame = file.mid(at + 16, size);
        at += 16 + size;
        // 14 bytes of Ethernet, at least 20 of IPv4 and 8 of UDP: shorter frames are skipped, so
        // the fixed offsets read below stay inside the frame.
        if (frame.size() < 14 + 20 + 8 || quint8(frame[12]) != 0x08 || quint8(frame[13]) != 0x00)
            continue;
        // The low half of the first byte counts 32-bit words: 0x45 gives 5 times 4, or 20 bytes,
        // which puts the UDP payload at 14 + 20 + 8 = 42.
        const int headerSize = (quint8(frame[14]) & 0x0f) * 4;
        if (quint8(frame[14 + 9]) != 17)
            continue;
        const bool outgoing = frame.mid(14 + 12, 4) == QByteArray::fromHex("c0a8e702"); // 192.168.231.2
        datagrams << Datagram{outgoing, frame.mid(14 + headerSize + 8)};
    }
    return datagrams;
}

} // namespace lumora::test
