#include "wireguard_lab.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace lumora::test {

WireGuardLab::WireGuardLab()
    : _tag(QString::number(getpid() % 100000)), _server("lmsrv" + _tag), _client("lmcli" + _tag),
      // Not "wg0": wireguard-go's control socket is per name and shared by every namespace.
      _serverIf("lmwg" + _tag)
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
    const QString vethC = "lmvc" + _tag, vethS = "lmvs" + _tag;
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
    for (int i = 0; i < 250 && !QFile::exists("/var/run/wireguard/" + _serverIf + ".sock"); ++i)
        QThread::msleep(20);
    const bool peer = in(_server, {"wg", "set", _serverIf, "private-key", writeFile("server.key", serverPrivate + "\n"),
                                   "listen-port", "51820", "peer", _clientPublic, "allowed-ips", "10.99.0.2/32"})
        && in(_server, {"ip", "addr", "add", "10.99.0.1/24", "dev", _serverIf})
        && in(_server, {"ip", "link", "set", _serverIf, "up"});
    if (!peer)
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

} // namespace lumora::test
