#pragma once

#include "core/tunnel/vpn_protocol.h"

#include <QStringList>

#include <memory>

namespace lumora {

class Clock;
class TunnelEngine;

// Picks the engine implementation for each protocol on this platform. The simulated engine is
// used only when a simulation was asked for: a VPN must never show "connected" while nothing is
// tunnelled.
class TunnelEngineFactory {
public:
    TunnelEngineFactory(Clock& clock, bool simulate);

    // True when LUMORA_SIMULATE_TUNNEL=1 or the command line holds --simulate-tunnel.
    static bool simulationRequested(const QStringList& arguments);

    // The engine shared by wireguard and amneziaWg.
    std::shared_ptr<TunnelEngine> baseEngine() const;
    std::shared_ptr<TunnelEngine> engineForProtocol(VpnProtocol protocol) const;

private:
    Clock& _clock;
    bool _simulate;
};

} // namespace lumora
