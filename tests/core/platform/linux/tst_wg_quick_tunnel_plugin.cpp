// The WireGuard engine over wg-quick against a real wireguard-go peer: two network namespaces
// joined by veth, the server peer in one, the engine's tunnel in the other. Needs root and the
// TUN device; otherwise it says why it skips.
#include "core/platform/linux/wg_quick_tunnel_plugin.h"
#include "core/tunnel/engines/wireguard_engine.h"
#include "pending_task.h"
#include "test_compare.h"
#include "wireguard_lab.h"

#include <QFileInfo>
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
};

QTEST_GUILESS_MAIN(TestWgQuickTunnelPlugin)
#include "tst_wg_quick_tunnel_plugin.moc"
