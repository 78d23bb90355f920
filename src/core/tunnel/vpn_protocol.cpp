/*
 * Maps protocols to their names and back; the reverse lookup compares against the forward mapping,
 * so the spellings exist only once.
 */
#include "core/tunnel/vpn_protocol.h"

namespace lumora {

QString vpnProtocolName(VpnProtocol protocol)
{
    switch (protocol) {
    case VpnProtocol::wireguard: return QStringLiteral("wireguard");
    case VpnProtocol::amneziaWg: return QStringLiteral("amneziaWg");
    case VpnProtocol::websocket: return QStringLiteral("websocket");
    }
    return {};
}

std::optional<VpnProtocol> vpnProtocolFromName(const QString& name)
{
    // A new protocol must join this list as well as the switch above, or its name would not read
    // back.
    for (VpnProtocol p : {VpnProtocol::wireguard, VpnProtocol::amneziaWg, VpnProtocol::websocket}) {
        if (vpnProtocolName(p) == name)
            return p;
    }
    return std::nullopt;
}

QString vpnProtocolText(VpnProtocol protocol) { return QStringLiteral("VpnProtocol.") + vpnProtocolName(protocol); }

} // namespace lumora
