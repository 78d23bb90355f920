// How fast a dead tunnel is noticed and a recovered one is seen again, against a real wireguard-go
// peer in network namespaces: the WireGuard engine over the in-process tunnel (this root process
// enters the client namespace), watched by the traffic monitor on the real clock. Each round
// silences the server's WireGuard port until the monitor reports the signal lost, then lets the
// port speak again until it reports traffic crossing. Needs root and the WireGuard tools.
//
//   bench_traffic_signal [rounds]   (default 5)
#include "bare_wg_quick.h"
#include "core/platform/wireguard/in_process_tunnel_plugin.h"
#include "core/tunnel/engines/wireguard_engine.h"
#include "engine_tasks.h"
#include "features/connection/domain/traffic_monitor.h"
#include "pending_task.h"
#include "wireguard_lab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace lumora;
using lumora::bench::median;

namespace {
// Runs the event loop until `done`, at most `limitMs`; false at the limit.
bool runUntil(const std::function<bool()>& done, int limitMs)
{
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(limitMs);
    QTimer tick; // wakes the loop to look again
    tick.start(10);
    while (!done() && limit.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    if (const QString why = test::WireGuardLab::missingFacility(); !why.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    test::WireGuardLab lab;
    if (!lab.setUp()) {
        std::printf("could not set up the namespaces and the server peer\n");
        return 1;
    }
    const int target = ::open(QFile::encodeName("/run/netns/" + lab.clientNamespace()).constData(), O_RDONLY);
    if (target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
        std::printf("could not enter the client namespace\n");
        return 1;
    }
    SystemClock clock;
    ProcessRunner runner;
    // An interface name of its own: wireguard-go's control socket is one per name, machine-wide.
    QTemporaryDir run;
    auto plugin = std::make_shared<InProcessTunnelPlugin>(
        clock, runner,
        LinuxWireGuardTunnel::Options{.interfaceName = QStringLiteral("lmbsig%1").arg(::getpid() % 100000),
                                      .runDirectory = run.path(),
                                      .dns = {.resolvConf = lab.resolvConfPath()}});
    WireGuardEngine engine(plugin, clock);
    TunnelConfig config = lab.clientConfig();
    config.dns = test::WireGuardLab::tunnelDns();
    test::PendingTask<Result<void>> connecting(engine.connect(config));
    if (!runUntil([&] { return connecting.done(); }, 15000) || connecting.result().isFailure()) {
        std::printf("engine connect failed\n");
        return 1;
    }
    TrafficMonitor monitor(clock);
    monitor.watch(&engine);
    const auto signal = [&] { return monitor.signal(); };
    // Settled first: an idle tunnel that answers its probes.
    runUntil([] { return false; }, 3000);

    std::vector<double> toLost, toBack;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        lab.silenceServerPort(true);
        t.start();
        if (!runUntil([&] { return signal() == TrafficMonitor::Signal::lost; }, 30000)) {
            std::printf("the signal was never reported lost\n");
            return 1;
        }
        const double lost = t.nsecsElapsed() / 1e6;
        lab.silenceServerPort(false);
        t.restart();
        if (!runUntil([&] { return signal() == TrafficMonitor::Signal::crossing; }, 30000)) {
            std::printf("the signal never came back\n");
            return 1;
        }
        const double back = t.nsecsElapsed() / 1e6;
        std::printf("round %d: silence to signal lost %.0f ms, port back to traffic crossing %.0f ms\n", i + 1, lost, back);
        toLost.push_back(lost);
        toBack.push_back(back);
        // Some traffic-quiet time between rounds, as a user's idle tunnel would have.
        runUntil([] { return false; }, 3000);
    }
    std::printf("median: silence to degraded %.0f ms, return to traffic %.0f ms\n", median(toLost), median(toBack));
    monitor.stop();
    test::PendingTask<bool> stopping(test::disconnected(&engine));
    runUntil([&] { return stopping.done(); }, 15000);
    return 0;
}
