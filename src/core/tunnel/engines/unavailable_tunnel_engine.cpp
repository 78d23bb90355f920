/*
 * Reports failed and returns the stored reason on each connect, while setProtocol and disconnect
 * finish at once with no effect, so callers can treat it like any other engine.
 */
#include "core/tunnel/engines/unavailable_tunnel_engine.h"

namespace lumora {

UnavailableTunnelEngine::UnavailableTunnelEngine(QString reason, QObject* parent)
    : TunnelEngine(parent), _reason(std::move(reason))
{
}

QCoro::Task<Result<void>> UnavailableTunnelEngine::setProtocol(VpnProtocol) { co_return Success(); }

QCoro::Task<Result<void>> UnavailableTunnelEngine::connect(TunnelConfig)
{
    emit statusChanged(TunnelStatus::failed);
    co_return Failure{AppError{QStringLiteral("TUNNEL_CONNECT_FAILED"), _reason, {}}};
}

QCoro::Task<> UnavailableTunnelEngine::disconnect() { co_return; }

} // namespace lumora
