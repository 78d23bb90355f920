#pragma once

#include "core/utils/result.h"

#include <QString>

namespace lumora {

// The fields of a VLESS over WebSocket+TLS profile, as the root service takes them from a
// caller: each checked against what it may be (a host name or address, a port, a UUID, a path of
// URL characters, a known fingerprint), so that nothing a caller sends can reach the core's
// configuration as anything but that value.
struct VlessSettings {
    QString server;
    quint16 port = 0;
    QString id;
    QString sni;         // "" means the server's name
    QString host;        // the WebSocket Host header; "" means the SNI
    QString path;        // starts with "/"
    QString fingerprint; // "" means the core's own TLS hello

    static Result<VlessSettings> check(const QString& server, uint port, const QString& id, const QString& sni,
                                       const QString& host, const QString& path, const QString& fingerprint);
    // A DNS name of letters, digits and hyphens, or a literal IPv4 or IPv6 address.
    static bool isHost(const QString& text);
    // A literal IPv4 address in dotted decimal, or an IPv6 address.
    static bool isAddress(const QString& text);

    bool operator==(const VlessSettings&) const = default;
};

} // namespace lumora
