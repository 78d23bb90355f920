#pragma once

#include <QMap>
#include <QString>

namespace lumora::dev {

// Where the demo's transport profiles point. Defaults are loopback addresses; tests and local
// peers replace them from the command line.
struct TunnelEndpoints {
    QString wireguard = QStringLiteral("127.0.0.1:51820");
    QString amneziaWg = QStringLiteral("127.0.0.1:51821");
    QString xray = QStringLiteral("127.0.0.1:443");
    // A WireGuard public key (32 bytes, Base64) of the demo server.
    QString serverPublicKey = QStringLiteral("6Uq3XpNDa+tPZwFd3ZpDx9wTaw3z2ZpGi1UpwIPvFnM=");
    QString clientTunnelIp = QStringLiteral("10.8.0.2/32");
    QString allowedIps = QStringLiteral("0.0.0.0/0");
    QString dns = QStringLiteral("1.1.1.1");
};

// One live connection per account: the device it belongs to and its id.
struct DemoConnection {
    QString deviceId;
    QString connectionId;
    qint64 startedAtMs = 0;
};

struct DemoConnections {
    TunnelEndpoints endpoints;
    QMap<QString, DemoConnection> byAccount;
};

} // namespace lumora::dev
