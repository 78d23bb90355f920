#pragma once

#include "core/tunnel/vpn_protocol.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace lumora {

class Clock;
class MethodChannel;
class ProcessRunner;
class SystemProxy;
class SystemWideCore;
class TunnelEngine;
class WireGuardTunnelPlugin;
class XrayBinaryResolver;

// The platform facilities the engines run on. Empty members are filled with this system's own.
struct TunnelPlatform {
    std::shared_ptr<ProcessRunner> processRunner;
    std::shared_ptr<WireGuardTunnelPlugin> wireGuardPlugin;
    std::shared_ptr<SystemProxy> systemProxy;
    std::shared_ptr<XrayBinaryResolver> xrayResolver;
    // VLESS for every program (the tunnel service); none where only the app's own core runs.
    std::shared_ptr<SystemWideCore> systemWideCore;
    std::shared_ptr<MethodChannel> xrayChannel;
    // Whether this platform lets the program run the Xray core as a child process.
    bool childProcesses = true;
    // The simulated engines' uniform draw in [0, 1) (which decides their failures); random
    // when empty.
    std::function<double()> simulationDraw;
};

// Picks the engine implementation for each protocol on this platform. The simulated engine is
// used only when a simulation was asked for: a VPN must never show "connected" while nothing is
// tunnelled. A facility that cannot run makes the engine's connects fail with the reason.
class TunnelEngineFactory {
public:
    TunnelEngineFactory(Clock& clock, bool simulate, TunnelPlatform platform = {});

    // True when LUMORA_SIMULATE_TUNNEL=1 or the command line holds --simulate-tunnel; never in the
    // package build.
    static bool simulationRequested(const QStringList& arguments);

    // The engine shared by wireguard and amneziaWg.
    std::shared_ptr<TunnelEngine> baseEngine() const;
    std::shared_ptr<TunnelEngine> engineForProtocol(VpnProtocol protocol) const;

    const TunnelPlatform& platform() const { return _platform; }

private:
    Clock& _clock;
    bool _simulate;
    TunnelPlatform _platform;
};

} // namespace lumora
