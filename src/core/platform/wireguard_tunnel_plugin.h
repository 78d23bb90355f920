#pragma once

#include "core/platform/amneziawg_obfuscation.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

namespace lumora {

enum class WireGuardStage {
    connected,
    connecting,
    waitingForConnection,
    authenticating,
    preparing,
    reconnect,
    disconnecting,
    exiting,
    denied,
    noConnection,
    disconnected,
};

struct WireGuardTransfer {
    qint64 received = 0;
    qint64 sent = 0;
};

// The server peer's counters and last handshake.
struct WireGuardPeerTraffic {
    qint64 received = 0;
    qint64 sent = 0;
    std::optional<QDateTime> latestHandshake;
};

// The system's WireGuard tunnel service. Operations raise (std::exception) when the service
// cannot do what is asked; the tunnel's progress arrives as stage reports.
class WireGuardTunnelPlugin : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WireGuardTunnelPlugin() override = default;

    virtual QCoro::Task<> initialize(QString interfaceName) = 0;
    // Completes once the request was handed over.
    virtual QCoro::Task<> startTunnel(QString serverAddress, QString configText, QString providerBundleId) = 0;
    // The same tunnel through an AmneziaWG relay; a service that has none raises why.
    virtual QCoro::Task<> startObfuscatedTunnel(QString serverAddress, QString configText,
                                                AmneziaWgObfuscation obfuscation);
    virtual QCoro::Task<> stopTunnel() = 0;
    // Byte counters of the running tunnel, where the service has them.
    virtual QCoro::Task<std::optional<WireGuardTransfer>> transfer() { co_return std::nullopt; }
    // The server peer of the running tunnel, where the service shows it.
    virtual QCoro::Task<std::optional<WireGuardPeerTraffic>> peerTraffic() { co_return std::nullopt; }
    // Sets the server's endpoint again (its name resolved anew) after the network path changed.
    virtual QCoro::Task<> refreshEndpoint() { co_return; }
    // Removes a tunnel of ours that an earlier run left behind when it crashed.
    virtual QCoro::Task<> recover(QString interfaceName) { co_return; }
    // Whether the next tunnel lets the directly connected private subnets pass it by ("Permitir
    // red local"); otherwise a full tunnel carries everything.
    virtual void setAllowLocalNetwork(bool allowed) { Q_UNUSED(allowed); }

signals:
    void stageReported(lumora::WireGuardStage stage);
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::WireGuardStage)
