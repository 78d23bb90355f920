// The WireGuard engine over wg-quick against a real wireguard-go peer: two network namespaces
// joined by veth, the server peer in one, the engine's tunnel in the other. Needs root and the
// TUN device; otherwise it says why it skips.
#include "core/platform/linux/wg_quick_tunnel_plugin.h"
#include "core/tunnel/engines/wireguard_engine.h"
#include "pending_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace lumora;
using test::PendingTask;

namespace {
struct Ran {
    int exitCode = -1;
    QByteArray out;
};

Ran run(const QStringList& command, int limitMs = 10000)
{
    QProcess p;
    p.start(command.first(), command.mid(1));
    Ran r;
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished(1000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().trimmed();
    return r;
}

QString missingFacility()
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

bool privateToOwner(QFile::Permissions p)
{
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    return (p & others) == 0 && (p & QFile::ReadOwner) && (p & QFile::WriteOwner);
}

QCoro::Task<bool> disconnected(TunnelEngine* engine)
{
    co_await engine->disconnect();
    co_return true;
}

// Two namespaces, a veth link, a wireguard-go server peer and a web service on the server's
// tunnel address. Everything it started is stopped by PID and every namespace deleted.
struct Lab {
    const QString tag = QString::number(getpid() % 100000);
    const QString server = "lmsrv" + tag;
    const QString client = "lmcli" + tag;
    // Not "wg0": wireguard-go's control socket is per name and shared by every namespace.
    const QString serverIf = "lmwg" + tag;
    QString serverPublic, clientPrivate, clientPublic;
    QTemporaryDir dir;
    QList<QProcess*> processes;

    ~Lab()
    {
        for (QProcess* p : processes) {
            p->terminate();
            if (!p->waitForFinished(2000)) {
                p->kill();
                p->waitForFinished(2000);
            }
            delete p;
        }
        for (const QString& ns : {client, server}) {
            // Deleting a namespace does not stop wireguard-go, so end whatever still runs in it.
            for (const QByteArray& pid : run({"ip", "netns", "pids", ns}).out.split('\n')) {
                if (pid.toInt() > 0)
                    ::kill(pid.toInt(), SIGTERM);
            }
            run({"ip", "netns", "del", ns});
        }
        QFile::remove("/var/run/wireguard/" + serverIf + ".sock");
    }

    bool in(const QString& ns, QStringList command)
    {
        return run(QStringList{"ip", "netns", "exec", ns} + command).exitCode == 0;
    }

    QProcess* start(const QString& ns, const QStringList& command)
    {
        auto* p = new QProcess;
        processes << p;
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start("ip", QStringList{"netns", "exec", ns} + command);
        return p->waitForStarted(5000) ? p : nullptr;
    }

    QString key(const QString& name, const QByteArray& value)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(value + "\n");
        return path;
    }

    bool setUp()
    {
        const QByteArray serverPrivate = run({"wg", "genkey"}).out;
        const QByteArray clientPriv = run({"wg", "genkey"}).out;
        QProcess pub;
        for (auto [priv, out] : {std::pair{serverPrivate, &serverPublic}, std::pair{clientPriv, &clientPublic}}) {
            pub.start("wg", {"pubkey"});
            pub.write(priv + "\n");
            pub.closeWriteChannel();
            pub.waitForFinished(5000);
            *out = QString::fromLatin1(pub.readAllStandardOutput().trimmed());
        }
        clientPrivate = QString::fromLatin1(clientPriv);
        const QString vethC = "lmvc" + tag, vethS = "lmvs" + tag;
        const bool linked = run({"ip", "netns", "add", server}).exitCode == 0
            && run({"ip", "netns", "add", client}).exitCode == 0
            && run({"ip", "link", "add", vethC, "type", "veth", "peer", "name", vethS}).exitCode == 0
            && run({"ip", "link", "set", vethC, "netns", client}).exitCode == 0
            && run({"ip", "link", "set", vethS, "netns", server}).exitCode == 0
            && in(server, {"ip", "addr", "add", "192.168.231.1/24", "dev", vethS})
            && in(client, {"ip", "addr", "add", "192.168.231.2/24", "dev", vethC})
            && in(server, {"ip", "link", "set", vethS, "up"}) && in(client, {"ip", "link", "set", vethC, "up"})
            && in(server, {"ip", "link", "set", "lo", "up"}) && in(client, {"ip", "link", "set", "lo", "up"});
        if (!linked || !start(server, {"wireguard-go", "-f", serverIf}))
            return false;
        for (int i = 0; i < 100 && !QFile::exists("/var/run/wireguard/" + serverIf + ".sock"); ++i)
            QThread::msleep(20);
        const bool peer = in(server, {"wg", "set", serverIf, "private-key", key("server.key", serverPrivate),
                                      "listen-port", "51820", "peer", clientPublic, "allowed-ips", "10.99.0.2/32"})
            && in(server, {"ip", "addr", "add", "10.99.0.1/24", "dev", serverIf})
            && in(server, {"ip", "link", "set", serverIf, "up"});
        if (!peer)
            return false;
        // Listens only on the server's tunnel address.
        QProcess* web = start(server, {"python3", "-m", "http.server", "8080", "--bind", "10.99.0.1", "--directory",
                                       dir.path()});
        key("index.html", "lumora tunnel ok");
        for (int i = 0; i < 100; ++i) {
            if (in(server, {"curl", "-s", "-m", "1", "http://10.99.0.1:8080/index.html"}))
                return web != nullptr;
            QThread::msleep(30);
        }
        return false;
    }

    // Fetches the page from the client's namespace.
    QByteArray fetch()
    {
        return run({"ip", "netns", "exec", client, "curl", "-s", "-m", "2", "http://10.99.0.1:8080/index.html"}).out;
    }
};
} // namespace

class TestWgQuickTunnelPlugin : public QObject {
    Q_OBJECT
private slots:
    void tunnelToARealPeer()
    {
        if (const QString why = missingFacility(); !why.isEmpty())
            QSKIP(qPrintable("needs root, the TUN device and the WireGuard tools: " + why));
        Lab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.fetch().isEmpty()); // no tunnel yet

        SystemClock clock;
        ProcessRunner runner;
        QTemporaryDir runtime;
        auto plugin = std::make_shared<WgQuickTunnelPlugin>(
            clock, runner,
            WgQuickTunnelPlugin::Options{.commandPrefix = {"ip", "netns", "exec", lab.client},
                                         .runtimeDir = runtime.filePath("lumoravpn")});
        WireGuardEngine engine(plugin, clock);
        QSignalSpy samples(&engine, &TunnelEngine::statsSampled);

        TunnelConfig config;
        config.serverAddress = "192.168.231.1";
        config.serverPort = 51820;
        config.serverPublicKey = lab.serverPublic;
        config.privateKey = lab.clientPrivate;
        config.tunnelIp = "10.99.0.2/32";
        config.allowedIps = "0.0.0.0/0";
        PendingTask<Result<void>> connecting(engine.connect(config));
        QTRY_VERIFY_WITH_TIMEOUT(connecting.done(), 12000);
        QVERIFY2(connecting.result().isSuccess(), qPrintable(connecting.result().error().message));
        QCOMPARE(engine.status(), TunnelStatus::connected);

        // The config file is private to its owner while the tunnel runs.
        const QFileInfo file(plugin->configPath());
        QVERIFY(file.exists());
        QVERIFY(privateToOwner(file.permissions()));
        QVERIFY(privateToOwner(QFileInfo(file.path()).permissions()));

        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!samples.isEmpty() && samples.last().at(0).value<ByteStats>().bytesIn > 0, 5000);
        QVERIFY(samples.last().at(0).value<ByteStats>().bytesOut > 0);

        PendingTask<bool> stopping(disconnected(&engine));
        QTRY_VERIFY_WITH_TIMEOUT(stopping.done(), 10000);
        QCOMPARE(engine.status(), TunnelStatus::disconnected);
        QVERIFY(!file.exists());
        QVERIFY(lab.fetch().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWgQuickTunnelPlugin)
#include "tst_wg_quick_tunnel_plugin.moc"
