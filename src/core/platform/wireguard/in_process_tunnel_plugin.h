#pragma once

#include "core/platform/linux/linux_wireguard_tunnel.h"
#include "core/platform/wireguard_tunnel_plugin.h"

namespace lumora {

// The WireGuard tunnel plugin of a process that runs as root (headless machines, tests): the very
// Linux tunnel code the root service runs, here in-process.
class InProcessTunnelPlugin final : public WireGuardTunnelPlugin {
    Q_OBJECT
public:
    InProcessTunnelPlugin(Clock& clock, ProcessRunner& runner, LinuxWireGuardTunnel::Options options = {});

    QCoro::Task<> initialize(QString interfaceName) override;
    QCoro::Task<> startTunnel(QString serverAddress, QString configText, QString providerBundleId) override;
    QCoro::Task<> startObfuscatedTunnel(QString serverAddress, QString configText,
                                        AmneziaWgObfuscation obfuscation) override;
    QCoro::Task<> stopTunnel() override;
    QCoro::Task<std::optional<WireGuardTransfer>> transfer() override;
    QCoro::Task<std::optional<WireGuardPeerTraffic>> peerTraffic() override;
    QCoro::Task<> refreshEndpoint() override;
    // What an earlier run of ours left up (it crashed) comes down at start, before any connect.
    QCoro::Task<> recover(QString interfaceName) override;
    void setAllowLocalNetwork(bool allowed) override { _allowLocalNetwork = allowed; }

    static WireGuardStage stageOf(LinuxWireGuardTunnel::Stage stage);
    // The service's reading as the app's record: a handshake time of 0 is none.
    static WireGuardPeerTraffic peerTrafficOf(const LinuxWireGuardTunnel::PeerTraffic& traffic);

private:
    QCoro::Task<> removeLeftoversOnce();
    QCoro::Task<> start(QString serverAddress, QString configText, std::optional<AmneziaWgObfuscation> obfuscation);

    LinuxWireGuardTunnel _tunnel;
    bool _leftoversRemoved = false;
    bool _allowLocalNetwork = false;
};

} // namespace lumora
