// Plain WireGuard against the AmneziaWG relay, on the same wireguard-go peer in network
// namespaces, with the tunnel code in this root process: the engine's connect until connected,
// until the first byte of a page through the tunnel, iperf3 throughput, and the CPU this process
// (the relay, when there is one; its sends carry the kernel's delivery into the other namespace)
// and the interface's wireguard-go spend per GB. The server's side of the relay is the same relay
// in its server role, in a process of its own. Needs root, the WireGuard tools and iperf3.
//
//   bench_amneziawg [rounds] [seconds of iperf3]   (default 3 and 5)
#include "core/platform/wireguard/in_process_tunnel_plugin.h"
#include "core/tunnel/engines/wireguard_engine.h"
#include "engine_tasks.h"
#include "entered_namespace.h"
#include "pending_task.h"
#include "wireguard_lab.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace lumora;
using lumora::test::disconnected;

namespace {
const AmneziaWgObfuscation benchValues{.junkPacketCount = 4,
                                       .junkPacketMinSize = 40,
                                       .junkPacketMaxSize = 70,
                                       .initPacketJunkSize = 33,
                                       .responsePacketJunkSize = 57,
                                       .initPacketMagicHeader = 1799332290,
                                       .responsePacketMagicHeader = 2831174301,
                                       .underloadPacketMagicHeader = 392811437,
                                       .transportPacketMagicHeader = 3917540211};
constexpr quint16 relayPort = 51822;

bool spinUntil(const std::function<bool()>& done, int limitMs)
{
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(limitMs);
    while (!done() && limit.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Runs a program while the event loop (and the relay on it) goes on; its output.
QByteArray runAlongside(const QString& program, const QStringList& arguments, int limitMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    bool finished = false;
    QObject::connect(&p, &QProcess::finished, [&] { finished = true; });
    if (!spinUntil([&] { return finished; }, limitMs)) {
        std::printf("%s did not finish in %d ms\n", qPrintable(program), limitMs);
        p.kill();
        p.waitForFinished(1000);
    }
    return p.readAllStandardOutput();
}

double cpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the wireguard-go this process started for the tunnel's interface.
double interfaceCpuSeconds()
{
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("lumora0") || !stat.open(QIODevice::ReadOnly))
            continue;
        // After the command's closing parenthesis: state, ppid, ..., utime (14th) and stime (15th).
        const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
        if (fields.size() > 12 && fields[1].toLongLong() == ::getpid())
            return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
    }
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
    std::vector<double> connected, firstByte, mbits, cpuPerGb, interfaceCpuPerGb;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each figure as it is measured, even into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (const QString why = test::WireGuardLab::missingFacility(); !why.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    if (QStandardPaths::findExecutable("iperf3").isEmpty()) {
        std::printf("skipped: iperf3 is not installed\n");
        return 0;
    }
    test::WireGuardLab lab;
    if (!lab.setUp()) {
        std::printf("could not set up the namespaces and the server peer\n");
        return 1;
    }
    QProcess iperfServer, serverRelay;
    iperfServer.start("ip", {"netns", "exec", lab.serverNamespace(), "iperf3", "-s", "-B", "10.99.0.1"});
    QStringList relayArguments{"netns", "exec", lab.serverNamespace(), AMNEZIAWG_SERVER_RELAY_BINARY};
    for (const uint value : benchValues.toList())
        relayArguments << QString::number(value);
    relayArguments << lab.serverPublicKey() << lab.clientPublicKey() << QString::number(relayPort) << "51820";
    serverRelay.start("ip", relayArguments);
    if (!serverRelay.waitForReadyRead(5000) || !serverRelay.readLine().startsWith("ready")) {
        std::printf("the server's relay did not start\n");
        return 1;
    }

    // Left again before the lab goes, which ends whatever still runs in its namespaces.
    test::EnteredNamespace inside(lab.clientNamespace());
    if (!inside.entered()) {
        std::printf("could not enter the client namespace\n");
        return 1;
    }
    SystemClock clock;
    ProcessRunner runner;
    auto plugin = std::make_shared<InProcessTunnelPlugin>(
        clock, runner, LinuxWireGuardTunnel::Options{.dns = {.resolvConf = lab.resolvConfPath()}});
    WireGuardEngine engine(plugin, clock);

    Figures plain, relayed;
    for (int i = 0; i < rounds; ++i) {
        for (const bool obfuscated : {false, true}) {
            TunnelConfig config = lab.clientConfig();
            if (obfuscated) {
                config.serverPort = relayPort;
                config.obfuscation = benchValues;
            }
            Figures& f = obfuscated ? relayed : plain;
            QElapsedTimer t;
            t.start();
            test::PendingTask<Result<void>> connecting(engine.connect(config));
            if (!spinUntil([&] { return connecting.done(); }, 15000) || connecting.result().isFailure()) {
                std::printf("connect failed%s\n",
                            connecting.done() ? qPrintable(": " + connecting.result().error().message) : "");
                return 1;
            }
            const double connectedMs = t.nsecsElapsed() / 1e6;
            const QByteArray page = runAlongside("curl", {"-s", "-m", "5", "http://10.99.0.1:8080/index.html"}, 6000);
            const double firstByteMs = t.nsecsElapsed() / 1e6;
            if (page != "lumora tunnel ok") {
                std::printf("no page through the tunnel\n");
                return 1;
            }
            const double cpuBefore = cpuSeconds(), interfaceBefore = interfaceCpuSeconds();
            QByteArray report;
            // The server takes a moment after each test before it takes the next.
            for (int attempt = 0; attempt < 10 && (report.isEmpty() || report.contains("the server is busy")); ++attempt) {
                if (attempt > 0)
                    spinUntil([] { return false; }, 500);
                report = runAlongside("iperf3", {"-c", "10.99.0.1", "-t", QString::number(seconds), "-J"},
                                      (seconds + 10) * 1000);
            }
            const double cpu = cpuSeconds() - cpuBefore, interfaceCpu = interfaceCpuSeconds() - interfaceBefore;
            const QJsonObject received = QJsonDocument::fromJson(report).object()["end"].toObject()["sum_received"].toObject();
            const double bytes = received["bytes"].toDouble();
            const double mbits = received["bits_per_second"].toDouble() / 1e6;
            if (bytes <= 0) {
                std::printf("iperf3 measured nothing: %s\n", report.left(400).constData());
                return 1;
            }
            test::PendingTask<bool> stopping(disconnected(&engine));
            spinUntil([&] { return stopping.done(); }, 15000);
            f.connected.push_back(connectedMs);
            f.firstByte.push_back(firstByteMs);
            f.mbits.push_back(mbits);
            f.cpuPerGb.push_back(cpu / (bytes / 1e9));
            f.interfaceCpuPerGb.push_back(interfaceCpu / (bytes / 1e9));
            std::printf("round %d %-9s connected %.1f ms, first byte %.1f ms, %.0f Mbit/s, CPU s/GB: this process %.2f, "
                        "the interface's wireguard-go %.2f\n",
                        i + 1, obfuscated ? "relay:" : "plain:", connectedMs, firstByteMs, mbits, f.cpuPerGb.back(),
                        f.interfaceCpuPerGb.back());
            std::fflush(stdout);
        }
    }
    for (const auto& [name, f] : {std::pair{"plain", &plain}, std::pair{"relay", &relayed}})
        std::printf("median %s: connected %.1f ms, first byte %.1f ms, %.0f Mbit/s, CPU s/GB: this process %.2f, "
                    "the interface's wireguard-go %.2f\n",
                    name, median(f->connected), median(f->firstByte), median(f->mbits), median(f->cpuPerGb),
                    median(f->interfaceCpuPerGb));
    const double share = median(plain.mbits) > 0 ? median(relayed.mbits) / median(plain.mbits) : 0;
    std::printf("relay throughput %.0f %% of plain; first byte %+.1f ms against plain\n", share * 100,
                median(relayed.firstByte) - median(plain.firstByte));
    std::fflush(stdout);
    iperfServer.terminate();
    serverRelay.terminate();
    iperfServer.waitForFinished(2000);
    serverRelay.waitForFinished(2000);
    return 0;
}
