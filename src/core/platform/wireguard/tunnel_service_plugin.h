#pragma once

#include "core/platform/wireguard_tunnel_plugin.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace lumora {

// The WireGuard tunnel plugin of an app that runs as an ordinary user: the root service
// lumora-tunneld on the system bus brings the tunnel up and reports its stages to us alone.
class TunnelServicePlugin final : public WireGuardTunnelPlugin {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "com.lumoravpn.Tunnel1";

    explicit TunnelServicePlugin(QDBusConnection bus);
    ~TunnelServicePlugin() override;

    QCoro::Task<> initialize(QString interfaceName) override;
    QCoro::Task<> startTunnel(QString serverAddress, QString configText, QString providerBundleId) override;
    QCoro::Task<> startObfuscatedTunnel(QString serverAddress, QString configText,
                                        AmneziaWgObfuscation obfuscation) override;
    QCoro::Task<> stopTunnel() override;
    QCoro::Task<std::optional<WireGuardTransfer>> transfer() override;
    QCoro::Task<std::optional<WireGuardPeerTraffic>> peerTraffic() override;
    QCoro::Task<> refreshEndpoint() override;
    void setAllowLocalNetwork(bool allowed) override { _allowLocalNetwork = allowed; }

    static std::optional<WireGuardStage> stageNamed(const QString& name);

private slots:
    void onStageChanged(const QString& stage, const QString& reason);

private:
    QCoro::Task<> start(QDBusMessage call);
    QString explain(const QString& errorName, const QString& fromService) const;
    void onServiceGone();

    QDBusConnection _bus;
    QDBusServiceWatcher _serviceWatcher;
    bool _subscribed = false;
    bool _tunnelUp = false;
    bool _allowLocalNetwork = false;
};

} // namespace lumora
