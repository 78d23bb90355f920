// Time to a working tunnel against a real wireguard-go peer in network namespaces: the engine's
// connect until "connected" with the tunnel code in this root process (which enters the client
// namespace for it), against a bare `wg-quick up` of the same configuration until `wg`
// reports the first handshake. Needs root and the WireGuard tools.
//
//   bench_wireguard_connect [rounds]   (default 5)
#include "bare_wg_quick.h"
#include "core/platform/wireguard/in_process_tunnel_plugin.h"
#include "engine_tasks.h"
#include "pending_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace lumora;
using lumora::bench::bareUp;
using lumora::bench::median;
using lumora::test::disconnected;

namespace {
template <typename T>
bool waitFor(const test::PendingTask<T>& task, int limitMs)
{
    // Sleeps between events: processEvents with a time limit drops WaitForMoreEvents and would
    // spin, taking a core from the wg-quick children this benchmark is timing.
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(limitMs);
    while (!task.done() && limit.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return task.done();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    QTemporaryDir dir;
    const int target = ::open(QFile::encodeName("/run/netns/" + lab.clientNamespace()).constData(), O_RDONLY);
    if (target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
        std::printf("could not enter the client namespace\n");
        return 1;
    }
    SystemClock clock;
    ProcessRunner runner;
    auto plugin = std::make_shared<InProcessTunnelPlugin>(
        clock, runner, LinuxWireGuardTunnel::Options{.dns = {.resolvConf = lab.resolvConfPath()}});
    WireGuardEngine engine(plugin, clock);

    std::vector<double> bare, viaEngine;
    for (int i = 0; i < rounds; ++i) {
        const double b = bareUp(lab, dir.path(), lab.clientConfig());
        QElapsedTimer t;
        t.start();
        test::PendingTask<Result<void>> connecting(engine.connect(lab.clientConfig()));
        if (!waitFor(connecting, 15000) || connecting.result().isFailure()) {
            std::printf("engine connect failed\n");
            return 1;
        }
        const double e = t.nsecsElapsed() / 1e6;
        test::PendingTask<bool> stopping(disconnected(&engine));
        waitFor(stopping, 15000);
        std::printf("round %d: bare wg-quick up to first handshake %.1f ms, engine connect to connected %.1f ms\n",
                    i + 1, b, e);
        bare.push_back(b);
        viaEngine.push_back(e);
    }
    const double mb = median(bare), me = median(viaEngine);
    std::printf("median: bare %.1f ms, engine %.1f ms, ratio %.2f\n", mb, me, mb > 0 ? me / mb : 0.0);
    return 0;
}
