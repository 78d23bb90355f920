/*
 * Brings a connection up from one configuration by handing it to the negotiator, which tries
 * protocols on its single engine. The first connect passes the configuration's own chain;
 * reconnects and transport switches pass none. All three go through negotiate(), which turns the
 * protocol that came up into an Up without a profile.
 */
#include "features/connection/domain/legacy_connection_strategy.h"

#include "features/connection/data/health_check_config.h"
#include "features/connection/domain/connection_negotiator.h"

namespace lumora {

LegacyConnectionStrategy::LegacyConnectionStrategy(ConnectionConfig config, ConnectionNegotiator& negotiator)
    : _config(std::move(config)), _negotiator(negotiator)
{
}

ConnectionState::Patch LegacyConnectionStrategy::negotiating() const
{
    // Fields not named here stay empty in the patch, so copyWith() keeps their values, apart from
    // the error and message it clears.
    return {.serverName = _config.serverName,
            .serverCountry = _config.serverCountry,
            .tunnelIp = _config.tunnelIp,
            .connectionId = _config.connectionId};
}

QList<KillSwitchEndpoint> LegacyConnectionStrategy::servers() const
{
    // The chain may carry either kind of traffic to the one server.
    const QString server = _config.tunnelConfig.serverAddress;
    const auto port = quint16(_config.tunnelConfig.serverPort);
    return {{KillSwitchEndpoint::Protocol::udp, server, port}, {KillSwitchEndpoint::Protocol::tcp, server, port}};
}

QCoro::Task<Result<ConnectionStrategy::Up>> LegacyConnectionStrategy::negotiate(std::optional<QStringList> chain,
                                                                                 CancelToken cancel)
{
    // Taken as a local so that the code after the wait uses no member of this strategy.
    ConnectionNegotiator& negotiator = _negotiator;
    const Result<VpnProtocol> negotiated = co_await negotiator.negotiate(_config.tunnelConfig, std::move(chain), cancel);
    if (negotiated.isFailure())
        co_return Failure{negotiated.error()};
    // The engine is asked for after the negotiation has succeeded. The empty profile tells the
    // caller that this came from the protocol chain.
    co_return Success(Up{&negotiator.engine(), negotiated.data(), std::nullopt});
}

QCoro::Task<Result<ConnectionStrategy::Up>> LegacyConnectionStrategy::connect(CancelToken cancel)
{
    return negotiate(_config.fallbackChain, std::move(cancel));
}

QCoro::Task<Result<ConnectionStrategy::Up>> LegacyConnectionStrategy::reconnect(CancelToken cancel)
{
    // Unlike connect(), this gives no chain, which leaves the protocols to the negotiator.
    return negotiate(std::nullopt, std::move(cancel));
}

QCoro::Task<Result<ConnectionStrategy::Up>> LegacyConnectionStrategy::switchTransport(std::optional<ConnectionProfile>,
                                                                                      CancelToken cancel)
{
    // The profile is ignored: with one configuration there is no other transport to move to, so a
    // switch is a plain reconnect.
    return reconnect(std::move(cancel));
}

std::optional<QCoro::Task<Result<ConnectionStrategy::Up>>> LegacyConnectionStrategy::switchToProtocol(VpnProtocol,
                                                                                                      CancelToken)
{
    // No task at all, rather than a failed one: the caller can tell "not offered" from "tried and
    // failed".
    return std::nullopt;
}

std::optional<HealthCheckConfig> LegacyConnectionStrategy::healthCheck() const { return std::nullopt; }

} // namespace lumora
