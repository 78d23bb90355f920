#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumora {

// What a tunnel changed on this machine. Kept in the run directory before each change is made,
// so a service that died mid-tunnel finds it on its next start and undoes exactly that.
struct TunnelRecord {
    enum class Dns { none, resolved, resolvconf, file };

    QString interfaceName;
    bool userspace = false;          // wireguard-go serves the interface
    bool ipv4Routing = false;        // the policy rules of a full IPv4 tunnel
    bool ipv6Routing = false;
    QString srcValidMarkBefore;      // net.ipv4.conf.all.src_valid_mark before we set it; "" when untouched
    bool arpGuard = false;           // the nftables table that hides the tunnel's addresses from ARP
    Dns dns = Dns::none;
    int interfaceIndex = 0;          // systemd-resolved's handle on the link
    QByteArray resolvConfBefore;     // the file path: what to put back...
    QByteArray resolvConfWritten;    // ...as long as the file still holds what we wrote

    QByteArray toJson() const;
    static std::optional<TunnelRecord> fromJson(const QByteArray& json);

    bool operator==(const TunnelRecord&) const = default;
};

} // namespace lumora
