#pragma once

#include "tunnel_service_bus.h"
#include "wireguard_lab.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace lumora::test {

// The WireGuard lab with a real v2ray VLESS/WebSocket/TLS server on 192.168.231.1:8443 (the
// test CA's localhost certificate, path "/ws") in its server namespace, a page at
// 203.0.113.7:8082 that answers each connection with the address it came from, reachable from
// the client directly (the server side is its gateway) and from the VLESS server, and the
// tunnel service on a private bus in the client namespace. The client's core trusts the test
// CA through SSL_CERT_FILE, which the service hands on.
class VlessLab {
public:
    static QString id() { return QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811"); }
    static QString beyond() { return QStringLiteral("203.0.113.7"); }
    static constexpr quint16 beyondPort = 8082;

    VlessLab();
    ~VlessLab();

    // Why this machine cannot run it, or "" when it can.
    static QString missingFacility();
    bool setUp();
    // Starts `command` in the server namespace (a download server, say); stopped when this goes.
    QProcess* startInServer(const QStringList& command);
    // The vless_client_probe arguments for this server.
    QStringList clientArguments(const QString& userId = id()) const;
    QString filePath(const QString& name) const { return _files.filePath(name); }

    WireGuardLab lab;
    TunnelServiceBus bus{lab};

private:
    void write(const QString& name, const QByteArray& data);

    QTemporaryDir _files;
    QList<QProcess*> _processes;
};

} // namespace lumora::test
