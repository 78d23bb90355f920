#include "features/connection/domain/profile_connection_strategy.h"

#include "core/tunnel/tunnel_engine_resolver.h"
#include "features/connection/domain/multi_transport_negotiator.h"

namespace lumora {

namespace {
KillSwitchEndpoint::Protocol carriedOver(VpnProtocol protocol)
{
    return protocol == VpnProtocol::websocket ? KillSwitchEndpoint::Protocol::tcp : KillSwitchEndpoint::Protocol::udp;
}
} // namespace

ProfileConnectionStrategy::ProfileConnectionStrategy(MultiProfileConnectResponse reply,
                                                     MultiTransportNegotiator& negotiator, TunnelEngineResolver& resolver)
    : _reply(std::move(reply)), _negotiator(negotiator), _resolver(resolver)
{
}

ConnectionState::Patch ProfileConnectionStrategy::negotiating() const
{
    return {.serverName = _reply.serverName, .serverCountry = _reply.serverCountry, .connectionId = _reply.connectionId};
}

QList<KillSwitchEndpoint> ProfileConnectionStrategy::servers() const
{
    QList<KillSwitchEndpoint> servers;
    for (const ConnectionProfile& profile : _reply.profiles) {
        const std::optional<int> port = profile.port();
        if (port && *port > 0 && *port <= 65535)
            servers << KillSwitchEndpoint{carriedOver(profile.vpnProtocol()), profile.host(), quint16(*port)};
    }
    return servers;
}

QCoro::Task<Result<ConnectionStrategy::Up>> ProfileConnectionStrategy::negotiate(QList<ConnectionProfile> profiles,
                                                                                  CancelToken cancel)
{
    TunnelEngineResolver& resolver = _resolver;
    const Result<ConnectionProfile> negotiated = co_await _negotiator.negotiate(std::move(profiles), cancel);
    if (negotiated.isFailure())
        co_return Failure{negotiated.error()};
    const ConnectionProfile& profile = negotiated.data();
    co_return Success(Up{&resolver.resolve(profile.vpnProtocol()), profile.vpnProtocol(), profile});
}

QCoro::Task<Result<ConnectionStrategy::Up>> ProfileConnectionStrategy::connect(CancelToken cancel)
{
    return negotiate(_reply.profiles, std::move(cancel));
}

QCoro::Task<Result<ConnectionStrategy::Up>> ProfileConnectionStrategy::reconnect(CancelToken cancel)
{
    return negotiate(_reply.profiles, std::move(cancel));
}

QCoro::Task<Result<ConnectionStrategy::Up>> ProfileConnectionStrategy::switchTransport(
    std::optional<ConnectionProfile> active, CancelToken cancel)
{
    // The transports after the active one; from the last, all of them again.
    QList<ConnectionProfile> candidates;
    for (const ConnectionProfile& profile : std::as_const(_reply.profiles)) {
        if (!active || profile.priority > active->priority)
            candidates << profile;
    }
    if (candidates.isEmpty())
        candidates = _reply.profiles;
    return negotiate(sortedByPriority(candidates), std::move(cancel));
}

std::optional<QCoro::Task<Result<ConnectionStrategy::Up>>> ProfileConnectionStrategy::switchToProtocol(
    VpnProtocol protocol, CancelToken cancel)
{
    QList<ConnectionProfile> matching;
    for (const ConnectionProfile& profile : std::as_const(_reply.profiles)) {
        if (profile.vpnProtocol() == protocol)
            matching << profile;
    }
    if (matching.isEmpty())
        return std::nullopt;
    return negotiate(sortedByPriority(matching), std::move(cancel));
}

} // namespace lumora
