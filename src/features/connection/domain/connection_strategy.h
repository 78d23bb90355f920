#pragma once

#include "core/platform/kill_switch_policy.h"
#include "core/tunnel/tunnel_engine.h"
#include "core/utils/cancel_token.h"
#include "features/connection/data/connection_profile.h"
#include "features/connection/data/health_check_config.h"
#include "features/connection/domain/connection_state.h"

#include <QCoroTask>

#include <optional>

namespace lumora {

// How one connection brings its transports up: over the backend's transport profiles, or over
// the single configuration's protocol chain. The manager asks; it never asks which one it has.
class ConnectionStrategy {
public:
    // A transport that came up.
    struct Up {
        TunnelEngine* engine = nullptr;
        VpnProtocol protocol = VpnProtocol::wireguard;
        // The profile it came up with; none on the protocol chain.
        std::optional<ConnectionProfile> profile;
    };

    virtual ~ConnectionStrategy() = default;

    // The server fields shown from the moment negotiation starts.
    virtual ConnectionState::Patch negotiating() const = 0;
    // Every server this connection may try, for the kill switch to let through first.
    virtual QList<KillSwitchEndpoint> servers() const = 0;

    virtual QCoro::Task<Result<Up>> connect(CancelToken cancel) = 0;
    // After a loss: every transport again, best first.
    virtual QCoro::Task<Result<Up>> reconnect(CancelToken cancel) = 0;
    // Away from `active`, which the health monitor gave up on.
    virtual QCoro::Task<Result<Up>> switchTransport(std::optional<ConnectionProfile> active, CancelToken cancel) = 0;
    // Only over `protocol`'s transports; none when the connection has no such choice.
    virtual std::optional<QCoro::Task<Result<Up>>> switchToProtocol(VpnProtocol protocol, CancelToken cancel) = 0;

    // The profiles offered (empty on the chain), and how their health is checked.
    virtual QList<ConnectionProfile> profiles() const = 0;
    virtual std::optional<HealthCheckConfig> healthCheck() const = 0;
};

} // namespace lumora
