#pragma once

#include "features/connection/data/multi_profile_connect_response.h"
#include "features/connection/domain/connection_strategy.h"

namespace lumora {

class MultiTransportNegotiator;
class TunnelEngineResolver;

// The multi-profile reply: its transports tried in priority order, each on its protocol's engine.
class ProfileConnectionStrategy final : public ConnectionStrategy {
public:
    ProfileConnectionStrategy(MultiProfileConnectResponse reply, MultiTransportNegotiator& negotiator,
                              TunnelEngineResolver& resolver);

    ConnectionState::Patch negotiating() const override;
    QList<KillSwitchEndpoint> servers() const override;
    QCoro::Task<Result<Up>> connect(CancelToken cancel) override;
    QCoro::Task<Result<Up>> reconnect(CancelToken cancel) override;
    QCoro::Task<Result<Up>> switchTransport(std::optional<ConnectionProfile> active, CancelToken cancel) override;
    std::optional<QCoro::Task<Result<Up>>> switchToProtocol(VpnProtocol protocol, CancelToken cancel) override;
    QList<ConnectionProfile> profiles() const override { return _reply.profiles; }
    std::optional<HealthCheckConfig> healthCheck() const override { return _reply.healthCheck; }

private:
    QCoro::Task<Result<Up>> negotiate(QList<ConnectionProfile> profiles, CancelToken cancel);

    MultiProfileConnectResponse _reply;
    MultiTransportNegotiator& _negotiator;
    TunnelEngineResolver& _resolver;
};

} // namespace lumora
