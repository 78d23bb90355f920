#pragma once

#include "core/tunnel/byte_stats.h"
#include "core/tunnel/tunnel_status.h"
#include "core/tunnel/vpn_protocol.h"
#include "core/utils/app_error.h"
#include "features/connection/data/connection_profile.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace lumora {

// The connection as the interface shows it. Changed only by copying.
struct ConnectionState {
    TunnelStatus status = TunnelStatus::disconnected;
    std::optional<ByteStats> stats;
    std::optional<QString> serverName;
    std::optional<QString> serverCountry;
    std::optional<QString> tunnelIp; // without "/32"
    std::optional<VpnProtocol> protocol;
    std::optional<QString> connectionId;
    std::optional<QDateTime> connectedAt;
    std::optional<AppError> error;
    std::optional<QString> negotiationMessage;
    QList<ConnectionProfile> availableProfiles; // priority order; empty for legacy connections
    std::optional<VpnProtocol> pinnedProtocol;
    // Connected, but only programs that follow the desktop's proxy setting go through the tunnel.
    // Set by the connection manager from the live engine; kept by copyWith.
    bool proxyOnly = false;

    // Every field that may be given to copyWith; none means "not given".
    struct Patch {
        std::optional<TunnelStatus> status;
        std::optional<ByteStats> stats;
        std::optional<QString> serverName;
        std::optional<QString> serverCountry;
        std::optional<QString> tunnelIp;
        std::optional<VpnProtocol> protocol;
        std::optional<QString> connectionId;
        std::optional<QDateTime> connectedAt;
        std::optional<AppError> error;
        std::optional<QString> negotiationMessage;
        std::optional<QList<ConnectionProfile>> availableProfiles;
        std::optional<VpnProtocol> pinnedProtocol;
        bool clearPinnedProtocol = false;
    };

    // `error` and `negotiationMessage` are cleared unless given; the pin is kept unless given or
    // cleared; everything else keeps its value unless given.
    ConnectionState copyWith(Patch patch) const;

    bool operator==(const ConnectionState&) const = default;
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::ConnectionState)
