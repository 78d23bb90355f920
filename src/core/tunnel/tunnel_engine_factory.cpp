#include "core/tunnel/tunnel_engine_factory.h"

#include "core/tunnel/engines/mock_tunnel_engine.h"
#include "core/tunnel/engines/unavailable_tunnel_engine.h"

namespace lumora {

TunnelEngineFactory::TunnelEngineFactory(Clock& clock, bool simulate) : _clock(clock), _simulate(simulate) {}

bool TunnelEngineFactory::simulationRequested(const QStringList& arguments)
{
    return qEnvironmentVariable("LUMORA_SIMULATE_TUNNEL") == QLatin1String("1")
        || arguments.contains(QStringLiteral("--simulate-tunnel"));
}

std::shared_ptr<TunnelEngine> TunnelEngineFactory::baseEngine() const
{
    if (_simulate)
        return std::make_shared<MockTunnelEngine>(_clock);
    return std::make_shared<UnavailableTunnelEngine>(
        QStringLiteral("WireGuard no está disponible en este sistema."));
}

std::shared_ptr<TunnelEngine> TunnelEngineFactory::engineForProtocol(VpnProtocol protocol) const
{
    if (protocol != VpnProtocol::websocket)
        return baseEngine();
    if (_simulate)
        return std::make_shared<MockTunnelEngine>(_clock);
    return std::make_shared<UnavailableTunnelEngine>(
        QStringLiteral("El transporte seguro (Xray) no está disponible en este sistema."));
}

} // namespace lumora
