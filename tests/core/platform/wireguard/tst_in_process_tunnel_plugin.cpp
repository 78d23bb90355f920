// The WireGuard engine of a root process over the Linux tunnel code in-process, against a real
// wireguard-go peer: the test process enters the lab's client namespace for the tunnel, and the
// DNS goes to that namespace's own resolv.conf. Needs root, the TUN device and the WireGuard
// tools; otherwise it says why it skips.
#include "core/platform/wireguard/in_process_tunnel_plugin.h"
#include "core/tunnel/engines/wireguard_engine.h"
#include "engine_tasks.h"
#include "pending_task.h"
#include "test_compare.h"
#include "test_program.h"
#include "wireguard_lab.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace lumora;
using test::disconnected;
using test::PendingTask;

namespace {
// Gives the finished recovery a value, so PendingTask can hold it and the test can wait for it.
// The engine is passed as a plain pointer and must outlive the task.
QCoro::Task<bool> recovered(TunnelEngine* engine)
{
    co_await engine->recover();
    co_return true;
}

// Puts this process into a network namespace until it goes; child processes follow it.
class InNamespace {
public:
    // The current namespace is opened first, so there is a way back. setns moves the calling
    // thread, and threads or children started later inherit the change, so this object has to
    // exist before the tunnel starts. The constructor reports no failure itself; callers check
    // entered().
    explicit InNamespace(const QString& name)
        : _home(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        const int target = ::open(QFile::encodeName("/run/netns/" + name).constData(), O_RDONLY | O_CLOEXEC);
        _entered = target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        // Membership does not depend on the descriptor, so it can be closed as soon as setns
        // returns.
        if (target >= 0)
            ::close(target);
    }
    // Returns only if the move succeeded. Declared after the lab and before the engine, the object
    // is destroyed after the engine and before the lab.
    ~InNamespace()
    {
        if (_entered)
            ::setns(_home, CLONE_NEWNET);
        ::close(_home);
    }
    bool entered() const { return _entered; }

private:
    int _home;
    bool _entered = false;
};

// An unreadable file gives empty bytes, so a check on its contents fails in the ordinary way.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestInProcessTunnelPlugin : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (const QString why = test::WireGuardLab::missingFacility(); !why.isEmpty())
            LUMORA_SKIP_MISSING("needs root, the TUN device and the WireGuard tools: " + why);
    }

    void tunnelToARealPeer()
    {
        test::WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        InNamespace inside(lab.clientNamespace());
        QVERIFY(inside.entered());

        SystemClock clock;
        ProcessRunner runner;
        // The resolver path is the lab's own file, so the DNS change can be read back from there.
        auto plugin = std::make_shared<InProcessTunnelPlugin>(
            clock, runner, LinuxWireGuardTunnel::Options{.dns = {.resolvConf = lab.resolvConfPath()}});
        WireGuardEngine engine(plugin, clock);
        // Attached before connecting, so the first samples are not missed.
        QSignalSpy samples(&engine, &TunnelEngine::statsSampled);
        TunnelConfig config = lab.clientConfig();
        config.dns = test::WireGuardLab::tunnelDns();

        PendingTask<Result<void>> connecting(engine.connect(config));
        // The wait keeps the event loop turning, which the connecting task needs to make progress.
        // It gives up after 12 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(connecting.done(), 12000);
        QVERIFY2(connecting.result().isSuccess(), test::failureText(connecting.result()).constData());
        QCOMPARE(tunnelStatusName(engine.status()), tunnelStatusName(TunnelStatus::connected));

        QCOMPARE(lab.fetch(), QByteArray("lumora tunnel ok"));
        // The same name resolves to one answer through the tunnel and another on the LAN, so the
        // result shows which resolver was used.
        QCOMPARE(lab.resolve("page.lumora.test"), test::WireGuardLab::tunnelAnswer());
        QVERIFY(readAll(lab.resolvConfPath()).contains("nameserver 10.99.0.1\n"));
        // Counters arrive by sampling, some time after the traffic, so the test waits for them.
        // The empty check comes first because last() needs at least one sample.
        QTRY_VERIFY_WITH_TIMEOUT(!samples.isEmpty() && samples.last().at(0).value<ByteStats>().bytesIn > 0, 5000);
        QVERIFY(samples.last().at(0).value<ByteStats>().bytesOut > 0);

        PendingTask<bool> stopping(disconnected(&engine));
        QTRY_VERIFY_WITH_TIMEOUT(stopping.done(), 10000);
        QCOMPARE(tunnelStatusName(engine.status()), tunnelStatusName(TunnelStatus::disconnected));
        QCOMPARE(lab.leftovers(), QStringList());
        // The page is reachable only through the tunnel, so an empty reply shows that traffic no
        // longer passes, and the next check shows that the old resolver is back.
        QCOMPARE(lab.fetch(), QByteArray());
        QCOMPARE(lab.resolve("page.lumora.test"), test::WireGuardLab::lanAnswer());
    }

    // A root process runs the AmneziaWG relay itself, on its own event loop: the page is fetched
    // by a child while the loop runs, since a blocking wait would stall the relay.
    void obfuscatedTunnelToAnAmneziaWgServer()
    {
        test::WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        if (test::WireGuardLab::run({"python3", "-c", "import cryptography.hazmat.primitives.ciphers.aead"}) != 0)
            QSKIP("needs python3-cryptography for the lab's AmneziaWG server");
        const AmneziaWgObfuscation values{.junkPacketCount = 2, .initPacketJunkSize = 9, .responsePacketJunkSize = 19,
                                          .initPacketMagicHeader = 501, .responsePacketMagicHeader = 502,
                                          .underloadPacketMagicHeader = 503, .transportPacketMagicHeader = 504};
        QVERIFY(lab.serveAmneziaWg(values));
        InNamespace inside(lab.clientNamespace());
        QVERIFY(inside.entered());
        SystemClock clock;
        ProcessRunner runner;
        auto plugin = std::make_shared<InProcessTunnelPlugin>(
            clock, runner, LinuxWireGuardTunnel::Options{.dns = {.resolvConf = lab.resolvConfPath()}});
        WireGuardEngine engine(plugin, clock);
        TunnelConfig config = lab.clientConfig();
        config.obfuscation = values;

        PendingTask<Result<void>> connecting(engine.connect(config));
        QTRY_VERIFY_WITH_TIMEOUT(connecting.done(), 12000);
        QVERIFY2(connecting.result().isSuccess(), test::failureText(connecting.result()).constData());
        QProcess curl;
        curl.start("curl", {"-s", "-m", "3", "http://10.99.0.1:8080/index.html"});
        QTRY_COMPARE_WITH_TIMEOUT(curl.state(), QProcess::NotRunning, 5000);
        QCOMPARE(curl.readAllStandardOutput(), QByteArray("lumora tunnel ok"));
        QVERIFY(lab.amneziaWgServerLog().split('\n').contains("initiation"));

        PendingTask<bool> stopping(disconnected(&engine));
        QTRY_VERIFY_WITH_TIMEOUT(stopping.done(), 10000);
        QCOMPARE(lab.leftovers(), QStringList());
    }

    // What another process recorded and left up (it died mid-tunnel) is undone by the next one
    // as it starts.
    void leftoversOfAnotherProcessAreRemoved()
    {
        test::WireGuardLab lab;
        QVERIFY2(lab.setUp(), "could not set up the namespaces and the server peer");
        InNamespace inside(lab.clientNamespace());
        QVERIFY(inside.entered());
        SystemClock clock;
        ProcessRunner runner;
        const LinuxWireGuardTunnel::Options options{.dns = {.resolvConf = lab.resolvConfPath()}};
        TunnelConfig config = lab.clientConfig();
        config.dns = test::WireGuardLab::tunnelDns();

        // This engine plays the process that died: it is not disconnected, so its interface and
        // record are still there when the next one starts.
        auto earlier = std::make_shared<InProcessTunnelPlugin>(clock, runner, options);
        WireGuardEngine engine(earlier, clock);
        PendingTask<Result<void>> connecting(engine.connect(config));
        QTRY_VERIFY_WITH_TIMEOUT(connecting.done(), 12000);
        QVERIFY(connecting.result().isSuccess());
        const QStringList left = lab.leftovers();
        // Both traces are needed for the case to mean anything: the interface to be removed, and
        // the record that tells the next process about it.
        QVERIFY2(left.contains("interface lumora0") && left.join(' ').contains("record"), qPrintable(left.join("; ")));

        // The next program's start, before any connect.
        auto next = std::make_shared<InProcessTunnelPlugin>(clock, runner, options);
        WireGuardEngine nextEngine(next, clock);
        PendingTask<bool> starting(recovered(&nextEngine));
        QTRY_VERIFY_WITH_TIMEOUT(starting.done(), 10000);
        // Recovery alone must clear everything; no connect or disconnect is called on the new
        // engine.
        QCOMPARE(lab.leftovers(), QStringList());
        QCOMPARE(lab.fetch(), QByteArray());
    }
};

LUMORA_TEST_GUILESS_MAIN(TestInProcessTunnelPlugin)
#include "tst_in_process_tunnel_plugin.moc"
