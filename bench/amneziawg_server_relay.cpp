// The server's side of an AmneziaWG tunnel for the benchmark: the relay in its server role in
// front of a WireGuard server on this machine's loopback, so the client's relay is measured
// against a peer as fast as itself. Run it inside the server's namespace.
//
//   amneziawg_server_relay jc jmin jmax s1 s2 h1 h2 h3 h4 server-public-key client-public-key wire-port wg-port
#include "core/platform/linux/amneziawg_relay.h"

#include <QCoreApplication>

#include <cstdio>

using namespace lumora;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 14) {
        std::printf("usage: jc jmin jmax s1 s2 h1 h2 h3 h4 server-key client-key wire-port wg-port\n");
        return 2;
    }
    QList<uint> values;
    for (int i = 1; i <= 9; ++i)
        values << args[i].toUInt();
    SystemClock clock;
    AmneziaWgRelay relay(clock, AmneziaWgRelay::Options{
                                    .obfuscation = *AmneziaWgObfuscation::fromList(values),
                                    .interfacePublicKey = QByteArray::fromBase64(args[10].toLatin1()),
                                    .peerPublicKey = QByteArray::fromBase64(args[11].toLatin1()),
                                    .wirePort = quint16(args[12].toUInt()),
                                });
    const Result<quint16> opened = relay.open();
    if (opened.isFailure()) {
        std::printf("%s\n", qPrintable(opened.error().message));
        return 1;
    }
    relay.setInterfacePort(quint16(args[13].toUInt()));
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
