#pragma once

#include "core/tunnel/tunnel_config.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

namespace lumora::test {

// Two network namespaces joined by veth, a wireguard-go server peer in one and a web page that
// listens only on the server's tunnel address (10.99.0.1:8080). Everything it started is stopped
// by PID and both namespaces are deleted when it goes.
class WireGuardLab {
public:
    WireGuardLab();
    ~WireGuardLab();

    // Why this machine cannot run the lab, or "" when it can.
    static QString missingFacility();

    bool setUp();
    // The client side's namespace, where the tunnel under test runs.
    const QString& clientNamespace() const { return _client; }
    // A config for the client end of the tunnel.
    TunnelConfig clientConfig() const;
    // Fetches the page from the client's namespace; empty when it cannot be reached.
    QByteArray fetch() const;
    // Runs a command in the client's namespace; its exit code and output.
    static int run(const QStringList& command, QByteArray* output = nullptr, int limitMs = 10000);
    bool inClient(const QStringList& command) const { return in(_client, command); }

private:
    bool in(const QString& ns, const QStringList& command) const;
    QProcess* start(const QString& ns, const QStringList& command);
    QString writeFile(const QString& name, const QByteArray& value);

    QString _tag, _server, _client, _serverIf;
    QString _serverPublic, _clientPrivate, _clientPublic;
    QTemporaryDir _dir;
    QList<QProcess*> _processes;
};

} // namespace lumora::test
