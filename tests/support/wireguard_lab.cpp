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
QByteArray labFileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

WireGuardLab::WireGuardLab()
    : _tag(QString::number(getpid() % 100000)), _server("lmsrv" + _tag), _client("lmcli" + _tag),
      // Not "wg0": wireguard-go's control socket is per name and shared by every namespace.
      _serverIf("lmwg" + _tag), _serverVeth("lmvs" + _tag)
{
}

WireGuardLab::~WireGuardLab()
{
    for (QProcess* p : _processes) {
        p->terminate();
        if (!p->waitForFinished(2000)) {
            p->kill();
            p->waitForFinished(2000);
        }
        delete p;
    }
    for (const QString& ns : {_client, _server}) {
        // Deleting a namespace does not stop wireguard-go, so end whatever still runs in it.
        QByteArray pids;
        run({"ip", "netns", "pids", ns}, &pids);
        for (const QByteArray& pid : pids.split('\n')) {
            if (pid.toInt() > 0)
                ::kill(pid.toInt(), SIGTERM);
        }
        run({"ip", "netns", "del", ns});
    }
    QFile::remove("/var/run/wireguard/" + _serverIf + ".sock");
    QDir("/etc/netns/" + _client).removeRecursively();
}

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

bool WireGuardLab::in(const QString& ns, const QStringList& command) const
{
    return run(QStringList{"ip", "netns", "exec", ns} + command) == 0;
}

QProcess* WireGuardLab::start(const QString& ns, const QStringList& command)
{
    auto* p = new QProcess;
    _processes << p;
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start("ip", QStringList{"netns", "exec", ns} + command);
    return p->waitForStarted(5000) ? p : nullptr;
}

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
        pub.closeWriteChannel();
        pub.waitForFinished(5000);
        *out = QString::fromLatin1(pub.readAllStandardOutput().trimmed());
    }
    _clientPrivate = QString::fromLatin1(clientPrivate);
    const QString vethC = "lmvc" + _tag, vethS = _serverVeth;
    const bool linked = run({"ip", "netns", "add", _server}) == 0 && run({"ip", "netns", "add", _client}) == 0
        && run({"ip", "link", "add", vethC, "type", "veth", "peer", "name", vethS}) == 0
        && run({"ip", "link", "set", vethC, "netns", _client}) == 0
        && run({"ip", "link", "set", vethS, "netns", _server}) == 0
        && in(_server, {"ip", "addr", "add", "192.168.231.1/24", "dev", vethS})
        && in(_client, {"ip", "addr", "add", "192.168.231.2/24", "dev", vethC})
        && in(_server, {"ip", "link", "set", vethS, "up"}) && in(_client, {"ip", "link", "set", vethC, "up"})
        && in(_server, {"ip", "link", "set", "lo", "up"}) && in(_client, {"ip", "link", "set", "lo", "up"});
    if (!linked || !start(_server, {"wireguard-go", "-f", _serverIf}))
        return false;
    // The client's own resolv.conf, mounted over /etc/resolv.conf for its programs: nothing
    // that runs there can touch the machine's file.
    QDir().mkpath("/etc/netns/" + _client);
    QFile resolvConf(resolvConfPath());
    if (!resolvConf.open(QIODevice::WriteOnly) || resolvConf.write(lanResolvConf()) < 0)
        return false;
    resolvConf.close();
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
    for (int i = 0; i < 200; ++i) {
        if (in(_server, {"curl", "-s", "-m", "1", "-o", "/dev/null", "http://10.99.0.1:8080/index.html"}))
            return true;
        QThread::msleep(30);
    }
    return false;
}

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
    const QByteArray table = "table inet lumora_lab_silence";
    if (!silent)
        return nft("delete " + table + "\n");
    return nft(table + " {\n chain silenced { type filter hook prerouting priority -150; udp dport "
               + QByteArray::number(serverPort) + " drop; }\n}\n");
}

bool WireGuardLab::openSecondPath(quint16 port)
{
    return nft("table inet lumora_lab_path {\n chain second_path { type nat hook prerouting priority dstnat; udp dport "
               + QByteArray::number(port) + " redirect to :" + QByteArray::number(serverPort) + "; }\n}\n");
}

bool WireGuardLab::serveOutside(const QString& address, quint16 port)
{
    if (!address.startsWith("192.168.231.")) {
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

int WireGuardLab::fetchOutside(const QString& address, quint16 port, QByteArray* page) const
{
    return run({"ip", "netns", "exec", _client, "curl", "-s", "-m", "3", QString("http://%1:%2/").arg(address).arg(port)},
               page);
}

// A resolver of a few lines: every A question gets `answer`, every other question no answer.
bool WireGuardLab::startResolver(const QString& address, const QByteArray& answer)
{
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
    run({"ip", "netns", "exec", _client, "getent", "ahostsv4", name}, &out, 5000);
    return out.split(' ').value(0).trimmed();
}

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
    const auto in = [&](const QStringList& command, QByteArray* out = nullptr) {
        return run(QStringList{"ip", "netns", "exec", ns} + command, out);
    };
    if (in({"ip", "link", "show", "dev", "lumora0"}) == 0)
        found << "interface lumora0";
    for (const QString family : {"-4", "-6"}) {
        QByteArray rules, routes;
        in({"ip", family, "rule", "show"}, &rules);
        if (rules.contains("19540:") || rules.contains("19541:"))
            found << "policy rules " + family;
        in({"ip", family, "route", "show", "table", "19542"}, &routes);
        if (!routes.isEmpty())
            found << "routes in table 19542 " + family;
    }
    QByteArray mark;
    in({"cat", "/proc/sys/net/ipv4/conf/all/src_valid_mark"}, &mark);
    if (mark != "0")
        found << "src_valid_mark " + QString::fromLatin1(mark);
    QByteArray pids;
    run({"ip", "netns", "pids", ns}, &pids);
    for (const QByteArray& pid : pids.split('\n')) {
        const QByteArray cmdline = labFileText("/proc/" + QString::fromLatin1(pid.trimmed()) + "/cmdline");
        if (!pid.trimmed().isEmpty() && cmdline.contains("wireguard-go") && cmdline.contains("lumora0"))
            found << "wireguard-go " + QString::fromLatin1(pid.trimmed());
    }
    if (labFileText(resolvConfPath()) != lanResolvConf())
        found << "resolv.conf: " + QString::fromLatin1(labFileText(resolvConfPath()));
    struct stat info {};
    if (::stat(QFile::encodeName("/run/netns/" + ns).constData(), &info) == 0) {
        const QString record = QString("/run/lumoravpn/tunnel-net%1-lumora0.json").arg(quint64(info.st_ino));
        if (QFileInfo::exists(record))
            found << "record " + record;
    }
    return found;
}

} // namespace lumora::test
