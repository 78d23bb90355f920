/*
 * Declares the strategy for a reply with a single configuration, which keeps its own copy of that
 * configuration and borrows the negotiator.
 */
#pragma once

#include "features/connection/data/connection_config.h"
#include "features/connection/domain/connection_strategy.h"

namespace lumora {

class ConnectionNegotiator;

// The single-config reply: one configuration tried under the protocol chain, on one engine.
class LegacyConnectionStrategy final : public ConnectionStrategy {
public:
    LegacyConnectionStrategy(ConnectionConfig config, ConnectionNegotiator& negotiator);

    ConnectionState::Patch negotiating() const override;
    QList<KillSwitchEndpoint> servers() const override;
    QCoro::Task<Result<Up>> connect(CancelToken cancel) override;
    QCoro::Task<Result<Up>> reconnect(CancelToken cancel) override;
    QCoro::Task<Result<Up>> switchTransport(std::optional<ConnectionProfile> active, CancelToken cancel) override;
    // Returns nullopt for every protocol.
    std::optional<QCoro::Task<Result<Up>>> switchToProtocol(VpnProtocol protocol, CancelToken cancel) override;
    QList<ConnectionProfile> profiles() const override { return {}; }
    std::optional<HealthCheckConfig> healthCheck() const override;

private:
    // The shared path of connect and reconnect; `chain` is nullopt when the configuration's own
    // chain is not to be used.
    QCoro::Task<Result<Up>> negotiate(std::optional<QStringList> chain, CancelToken cancel);

    ConnectionConfig _config;
    // Not owned: it must outlive this strategy and any bring-up still running.
    ConnectionNegotiator& _negotiator;
};

} // namespace lumora
