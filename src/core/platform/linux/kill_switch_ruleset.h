#pragma once

#include "core/platform/kill_switch_policy.h"
#include "core/platform/linux/linux_wireguard_tunnel.h"

#include <QString>

#include <optional>
#include <sys/types.h>

namespace lumora {

// The nftables text of the kill switch: one table of our own, `inet lumoravpn`, with one chain on
// the output hook. Each text is a whole transaction for `nft -f`: it creates the table when it is
// missing, deletes it and (for a block) defines it again, so a block replaces the one before
// without a gap and nothing else of the firewall changes. Forwarded traffic is left alone.
// WireGuard's servers pass by the tunnel's firewall mark, not by address: only the policy's TCP
// endpoints (the backend, VLESS servers) are opened by address and port.
class KillSwitchRuleset {
public:
    struct Tunnel {
        // Our tunnel's interface and the mark WireGuard puts on its own packets.
        QString interfaceName = QStringLiteral("lumora0");
        int mark = LinuxWireGuardTunnel::routingTable;
        // The VLESS core's own account: its traffic, and no one else's, goes out to the server.
        std::optional<uid_t> coreUid;
    };

    static QString block(const KillSwitchPolicy& policy, const Tunnel& tunnel);
    static QString release();
};

} // namespace lumora
