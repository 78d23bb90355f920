#include "features/connection/domain/connection_state.h"

namespace lumora {

ConnectionState ConnectionState::copyWith(Patch patch) const
{
    ConnectionState next;
    next.status = patch.status.value_or(status);
    next.stats = patch.stats ? patch.stats : stats;
    next.serverName = patch.serverName ? patch.serverName : serverName;
    next.serverCountry = patch.serverCountry ? patch.serverCountry : serverCountry;
    next.tunnelIp = patch.tunnelIp ? patch.tunnelIp : tunnelIp;
    next.protocol = patch.protocol ? patch.protocol : protocol;
    next.connectionId = patch.connectionId ? patch.connectionId : connectionId;
    next.connectedAt = patch.connectedAt ? patch.connectedAt : connectedAt;
    next.availableProfiles = patch.availableProfiles ? *patch.availableProfiles : availableProfiles;
    next.error = patch.error;
    next.negotiationMessage = patch.negotiationMessage;
    next.proxyOnly = proxyOnly;
    next.pinnedProtocol = patch.clearPinnedProtocol ? std::nullopt : (patch.pinnedProtocol ? patch.pinnedProtocol : pinnedProtocol);
    return next;
}

} // namespace lumora
