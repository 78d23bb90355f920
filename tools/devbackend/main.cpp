// lumora-devbackend: a local HTTPS server speaking the backend's REST API with demo data, for
// development and the integration tests. Not shipped to users.

#include "demo_state.h"
#include "routes.h"
#include "server_identity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QHttpServer>
#include <QSslConfiguration>

#include <cstdio>
#include <exception>

using namespace lumora::dev;

// Reads the options, loads or creates the TLS identity, fills the demo state, registers the routes
// and then listens until the event loop ends. Answers 2 for a bad port and 1 when the identity or
// the listening socket fails.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumora-devbackend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local HTTPS backend with demo data"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
                                  QStringLiteral("N"), QStringLiteral("8443"));
    // Reusing one directory keeps the same CA between runs, so a client that trusts it need not be
    // set up again.
    QCommandLineOption dataDirOption(QStringLiteral("data-dir"),
                                     QStringLiteral("Directory for the development CA and server certificate."),
                                     QStringLiteral("DIR"), QDir::tempPath() + QStringLiteral("/lumora-devbackend"));
    QCommandLineOption forceUpdateOption(QStringLiteral("force-update"),
                                         QStringLiteral("Answer \"/app/version\" with a mandatory update to VERSION."),
                                         QStringLiteral("VERSION"));
    parser.addOption(portOption);
    parser.addOption(dataDirOption);
    parser.addOption(forceUpdateOption);
    QCommandLineOption wireguardOption(QStringLiteral("wg-endpoint"),
                                       QStringLiteral("HOST:PORT of the WireGuard (and single-config) profile."),
                                       QStringLiteral("HOST:PORT"));
    QCommandLineOption amneziaOption(QStringLiteral("awg-endpoint"), QStringLiteral("HOST:PORT of the AmneziaWG profile."),
                                     QStringLiteral("HOST:PORT"));
    QCommandLineOption xrayOption(QStringLiteral("xray-endpoint"), QStringLiteral("HOST:PORT of the VLESS profile."),
                                  QStringLiteral("HOST:PORT"));
    QCommandLineOption serverKeyOption(QStringLiteral("wg-server-key"),
                                       QStringLiteral("The WireGuard server's public key (Base64)."), QStringLiteral("KEY"));
    QCommandLineOption tunnelIpOption(QStringLiteral("wg-client-ip"),
                                      QStringLiteral("The client's tunnel address, such as 10.8.0.2/32."),
                                      QStringLiteral("ADDRESS"));
    QCommandLineOption allowedIpsOption(QStringLiteral("wg-allowed-ips"), QStringLiteral("The routed ranges."),
                                        QStringLiteral("RANGES"));
    parser.addOptions({wireguardOption, amneziaOption, xrayOption, serverKeyOption, tunnelIpOption, allowedIpsOption});
    // Handles --help and unknown options by ending the process, so every option must be added
    // before this call.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // Text such as "abc" or "-1" fails the conversion. The upper bound matters because the cast to
    // quint16 further down would turn 65536 into 0, which means any free port.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "invalid --port\n");
        return 2;
    }

    IssuedCertificate identity;
    // loadOrCreate() throws when the directory or a file cannot be written; the message goes to
    // stderr before anything listens.
    try {
        identity = ServerIdentity::loadOrCreate(parser.value(dataDirOption));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    // Declared before the server, so it is destroyed after it: the registered handlers hold
    // references to this object.
    DemoState state;
    if (parser.isSet(forceUpdateOption)) {
        const QString version = parser.value(forceUpdateOption);
        state.version.latestVersion = version;
        state.version.minSupported = version;
        state.version.mandatory = true;
        state.version.notes = QStringLiteral("Versión de demostración obligatoria.");
    }
    TunnelEndpoints& endpoints = state.connections.endpoints;
    // Copies an option only if it was given, so the others keep the values that the endpoints
    // start with.
    const auto take = [&parser](const QCommandLineOption& option, QString& into) {
        if (parser.isSet(option))
            into = parser.value(option);
    };
    take(wireguardOption, endpoints.wireguard);
    take(amneziaOption, endpoints.amneziaWg);
    take(xrayOption, endpoints.xray);
    take(serverKeyOption, endpoints.serverPublicKey);
    take(tunnelIpOption, endpoints.clientTunnelIp);
    take(allowedIpsOption, endpoints.allowedIps);

    QHttpServer server;
    registerVersionRoutes(server, state);
    registerAuthRoutes(server, state);
    registerDeviceRoutes(server, state);
    registerServerRoutes(server, state);
    registerBandwidthRoutes(server, state);
    registerConnectionRoutes(server, state);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(identity.certificate());
    tls.setPrivateKey(identity.privateKey());
    // Must come before listen(), which takes up this configuration; without it the server would
    // speak plain HTTP.
    server.sslSetup(tls);

    // Binds the IPv4 loopback address alone, so other machines cannot connect. The result is the
    // real port, or 0 on failure.
    const quint16 bound = server.listen(QHostAddress::LocalHost, quint16(port));
    if (bound == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // Prints the bound port, not the requested one: with --port 0 this line is how a caller learns
    // it.
    std::printf("listening on https://127.0.0.1:%u\n", unsigned(bound));
    // Output to a pipe is buffered in blocks, so without the flush a waiting parent process would
    // not see the line while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
