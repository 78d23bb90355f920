// The WireGuard engine over wg-quick against a real wireguard-go peer: two network namespaces
// joined by veth, the server peer in one, the engine's tunnel in the other; and the plugin's
// bounds and recovery with fake wg-quick and wg programs that record their calls. Needs root
// and the TUN device; otherwise it says why it skips.
#include "core/platform/linux/wg_quick_tunnel_plugin.h"
#include "core/tunnel/engines/wireguard_engine.h"
#include "fake_command.h"
#include "pending_task.h"
#include "test_compare.h"
#include "virtual_clock.h"
#include "wireguard_lab.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;
using test::PendingTask;

namespace {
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

QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

TunnelConfig loopbackConfig()
{
    TunnelConfig c;
    c.serverAddress = "127.0.0.1";
    c.serverPort = 51820;
    c.serverPublicKey = "SAziKncw02+4Jyx5pkWjIzkUFyGaY1zpmZhhymrVHUs=";
    c.privateKey = "WKu7owAo1EG1hDI3oqmJjXpMb2I9HKYS1MsuvHIF918=";
    c.tunnelIp = "10.8.0.2/32";
    c.allowedIps = "10.8.0.0/24";
    c.dns = "10.8.0.1";
    c.persistentKeepalive = 25;
    return c;
}

QString whyNoFakeTunnel()
{
    if (geteuid() != 0)
        return "the plugin only runs as root";
    if (!QFileInfo::exists("/dev/net/tun"))
        return "no TUN device";
    return {};
}

// wg-quick whose "up" waits until the test creates "release" next to it; wg shows no peer.
const QString hangingWgQuick = R"(
if [ "$1" = up ]; then
  for i in $(seq 600); do [ -f "$here/release" ] && exit 0; sleep 0.1; done
  exit 1
fi
exit 0)";
} // namespace

class TestWgQuickTunnelPlugin : public QObject {
    Q_OBJECT
private slots:
    void tunnelToARealPeer()
    {
        if (const QString why = test::WireGuardLab::missingFacility(); !why.isEmpty())
            QSKIP(qPrintable("needs root, the TUN device and the WireGuard tools: " + why));
        test::WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        QVERIFY(lab.fetch().isEmpty()); // no tunnel yet

        SystemClock clock;
        ProcessRunner runner;
        QTemporaryDir runtime;
        auto plugin = std::make_shared<WgQuickTunnelPlugin>(
            clock, runner,
            WgQuickTunnelPlugin::Options{.commandPrefix = {"ip", "netns", "exec", lab.clientNamespace()},
                                         .runtimeDir = runtime.filePath("lumoravpn")});
        WireGuardEngine engine(plugin, clock);
        QSignalSpy samples(&engine, &TunnelEngine::statsSampled);

        PendingTask<Result<void>> connecting(engine.connect(lab.clientConfig()));
        QTRY_VERIFY_WITH_TIMEOUT(connecting.done(), 12000);
        QVERIFY2(connecting.result().isSuccess(), test::failureText(connecting.result()).constData());
        QCOMPARE(tunnelStatusName(engine.status()), tunnelStatusName(TunnelStatus::connected));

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
        QCOMPARE(tunnelStatusName(engine.status()), tunnelStatusName(TunnelStatus::disconnected));
        QVERIFY(!QFileInfo::exists(file.filePath()));
        QVERIFY(lab.fetch().isEmpty());
    }

    // A bring-up that never ends does not hold the stop: it returns after its bound, and the
    // tunnel that comes up late goes down again without anyone asking.
    void hangingBringUpDoesNotHangTheStop()
    {
        if (const QString why = whyNoFakeTunnel(); !why.isEmpty())
            QSKIP(qPrintable(why));
        test::FakeCommand wgQuick("wg-quick", hangingWgQuick);
        test::FakeCommand wg("wg", "exit 1");
        test::VirtualClock clock;
        ProcessRunner runner;
        QTemporaryDir runtime;
        WgQuickTunnelPlugin plugin(clock, runner, {.runtimeDir = runtime.filePath("lumoravpn")});
        QSignalSpy stages(&plugin, &WireGuardTunnelPlugin::stageReported);
        QVERIFY(QCoro::waitFor(finished(plugin.initialize("lumtest0"))));
        QCoro::waitFor(plugin.startTunnel("127.0.0.1:51820", WireGuardEngine::buildWgQuickConfig(loopbackConfig()),
                                          "com.lumoravpn.app"));
        QTRY_VERIFY(wgQuick.calls().contains("up|" + plugin.configPath()));

        PendingTask<bool> stopping(finished(plugin.stopTunnel()));
        QTest::qWait(50);
        QVERIFY(!stopping.done()); // it waits for the bring-up, for a while
        clock.advance(WgQuickTunnelPlugin::stopWaitLimit);
        QTRY_VERIFY(stopping.done());
        QCOMPARE(stages.last().at(0).value<WireGuardStage>(), WireGuardStage::disconnected);
        QVERIFY(!wgQuick.calls().contains("down|" + plugin.configPath()));

        QFile release(QFileInfo(wgQuick.dir() + "/release").filePath());
        QVERIFY(release.open(QIODevice::WriteOnly));
        release.close();
        QTRY_VERIFY_WITH_TIMEOUT(wgQuick.calls().contains("down|" + plugin.configPath()), 10000);
        QTRY_VERIFY(!QFileInfo::exists(plugin.configPath()));
    }

    // A start after a crash takes down the tunnel whose configuration the crashed run left, but
    // not one another running copy owns.
    void recoveryTakesDownATunnelLeftBehind_data()
    {
        QTest::addColumn<bool>("ownerGone");
        QTest::newRow("owner crashed") << true;
        QTest::newRow("owner still runs") << false;
    }
    void recoveryTakesDownATunnelLeftBehind()
    {
        QFETCH(bool, ownerGone);
        if (const QString why = whyNoFakeTunnel(); !why.isEmpty())
            QSKIP(qPrintable(why));
        test::FakeCommand wgQuick("wg-quick", "exit 0");
        QTemporaryDir runtime;
        QProcess owner;
        owner.start(ownerGone ? "true" : "sleep", ownerGone ? QStringList{} : QStringList{"30"});
        QVERIFY(owner.waitForStarted());
        const qint64 ownerPid = owner.processId();
        if (ownerGone)
            QVERIFY(owner.waitForFinished());
        QVERIFY(QDir().mkpath(runtime.filePath("lumoravpn")));
        const QString conf = runtime.filePath("lumoravpn/lumtest0.conf");
        for (auto [path, text] : {std::pair{conf, QByteArray("[Interface]\n")},
                                  std::pair{runtime.filePath("lumoravpn/lumtest0.owner"), QByteArray::number(ownerPid)}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }

        SystemClock clock;
        ProcessRunner runner;
        WgQuickTunnelPlugin plugin(clock, runner, {.runtimeDir = runtime.filePath("lumoravpn")});
        QVERIFY(QCoro::waitFor(finished(plugin.recover("lumtest0"))));
        if (ownerGone) {
            QCOMPARE(wgQuick.calls(), QStringList{"down|" + conf});
            QVERIFY(!QFileInfo::exists(conf));
        } else {
            QVERIFY(wgQuick.calls().isEmpty());
            QVERIFY(QFileInfo::exists(conf));
            owner.kill();
            owner.waitForFinished();
        }
    }
};

QTEST_GUILESS_MAIN(TestWgQuickTunnelPlugin)
#include "tst_wg_quick_tunnel_plugin.moc"
