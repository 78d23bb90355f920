#pragma once

#include "core/utils/result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lumora {

// One server the block lets through: an address, a port and the protocol of the traffic that
// goes there. The block takes literal addresses only (names cannot be looked up while blocked);
// the app looks names up before it hands them on.
struct KillSwitchEndpoint {
    enum class Protocol { udp, tcp };

    Protocol protocol = Protocol::udp;
    QString address;
    quint16 port = 0;

    bool isIpv6() const { return address.contains(QLatin1Char(':')); }
    // "udp 192.0.2.1 51820": the form the tunnel service receives.
    QString toText() const;
    // Only a literal IPv4 or IPv6 address and a port from 1 to 65535; the address comes back
    // in its canonical form.
    static Result<KillSwitchEndpoint> parse(const QString& text);

    bool operator==(const KillSwitchEndpoint&) const = default;
};

// What passes while the kill switch blocks, beyond what always passes (loopback, the tunnel,
// DHCP, IPv6 neighbour discovery): the transports' and the backend's servers and, when the user
// allows it, the local network. A platform may let a server through more narrowly than by its
// address (Linux lets WireGuard's UDP out by the tunnel's firewall mark alone).
struct KillSwitchPolicy {
    static constexpr int maxEndpoints = 64;

    QList<KillSwitchEndpoint> endpoints;
    bool allowLocalNetwork = false;

    QStringList endpointTexts() const;
    static Result<KillSwitchPolicy> parse(const QStringList& endpointTexts, bool allowLocalNetwork);

    bool operator==(const KillSwitchPolicy&) const = default;
};

} // namespace lumora
