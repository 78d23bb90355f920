// Time to a working tunnel through the root tunnel service, against the same real wireguard-go
// peer in network namespaces: the engine's connect until "connected" in the app's side running as
// an ordinary user, the service running as root on a private system bus; against a bare
// `wg-quick up` of the same configuration until `wg` reports the first handshake. Needs root, the
// WireGuard tools and dbus-daemon.
//
//   bench_tunnel_service [rounds]   (default 5)
#include "bare_wg_quick.h"
#include "tunnel_service_bus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace lumora;
using lumora::bench::bareUp;
using lumora::bench::median;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QString why = test::WireGuardLab::missingFacility();
    if (why.isEmpty())
        why = test::TunnelServiceBus::missingFacility();
    if (!why.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    test::WireGuardLab lab;
    if (!lab.setUp()) {
        std::printf("could not set up the namespaces and the server peer\n");
        return 1;
    }
    test::TunnelServiceBus bus(lab);
    if (!bus.startBus() || !bus.startService(true)) {
        std::printf("could not start the bus and the tunnel service\n");
        return 1;
    }
    QTemporaryDir dir;
    TunnelConfig config = lab.clientConfig();
    config.dns = test::WireGuardLab::tunnelDns();

    std::vector<double> bare, viaService;
    for (int i = 0; i < rounds; ++i) {
        const double b = bareUp(lab, dir.path(), config);
        QProcess* client = bus.startClient(config);
        const QByteArray elapsed = client ? test::TunnelServiceBus::waitForLine(client, "elapsed ") : QByteArray();
        const QByteArray outcome = client ? test::TunnelServiceBus::waitForLine(client, "connect ") : QByteArray();
        if (outcome != "connect ok") {
            std::printf("connect through the service failed: %s\n", outcome.constData());
            return 1;
        }
        const double s = elapsed.mid(8).toDouble();
        client->write("quit\n");
        test::TunnelServiceBus::waitForLine(client, "stopped");
        client->waitForFinished(5000);
        std::printf("round %d: bare wg-quick up to first handshake %.1f ms, connect to connected through the "
                    "service %.1f ms\n",
                    i + 1, b, s);
        bare.push_back(b);
        viaService.push_back(s);
    }
    const double mb = median(bare), ms = median(viaService);
    std::printf("median: bare wg-quick %.1f ms, through the service %.1f ms, ratio %.2f\n", mb, ms,
                mb > 0 ? ms / mb : 0.0);
    return 0;
}
