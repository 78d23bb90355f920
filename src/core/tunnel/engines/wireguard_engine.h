#pragma once

#include "core/platform/wireguard_tunnel_plugin.h"
#include "core/tunnel/tunnel_engine.h"
#include "core/utils/clock.h"
#include "core/utils/task_scope.h"

#include <QDateTime>
#include <QHostAddress>
#include <QList>

#include <memory>
#include <optional>

namespace lumora {

// The engine of wireguard and amneziaWg: hands a checked configuration text to the system's
// WireGuard tunnel service and follows its stage reports.
class WireGuardEngine final : public TunnelEngine {
    Q_OBJECT
public:
    WireGuardEngine(std::shared_ptr<WireGuardTunnelPlugin> plugin, Clock& clock, QObject* parent = nullptr);
    ~WireGuardEngine() override;

    QCoro::Task<Result<void>> setProtocol(VpnProtocol protocol) override;
    QCoro::Task<Result<void>> connect(TunnelConfig config) override;
    QCoro::Task<> disconnect() override;
    void dispose() override;
    QCoro::Task<> recover() override;
    bool showsTraffic() const override { return true; }
    // The server peer's receive counter and last handshake, from the tunnel service.
    QCoro::Task<std::optional<TrafficReading>> readTraffic() override;
    // A DNS query to the tunnel's DNS server and gateway.
    QCoro::Task<bool> probeTraffic() override;
    QCoro::Task<> refreshPath() override;

    TunnelStatus status() const { return _status; }

    static QString buildWgQuickConfig(const TunnelConfig& config);
    static TunnelStatus mapStage(WireGuardStage stage);

private:
    QCoro::Task<bool> awaitConnected();
    void onStage(WireGuardStage stage);
    void setStatus(TunnelStatus status);
    void startStatsTicker();
    void stopStatsTicker();
    QCoro::Task<> emitSample();

    std::shared_ptr<WireGuardTunnelPlugin> _plugin;
    Clock& _clock;
    TunnelStatus _status = TunnelStatus::disconnected;
    bool _initialized = false;
    ScopedTimer _statsTicker;
    std::optional<QDateTime> _connectedSince;
    // Of the tunnel that is up or coming up: whom probes ask.
    QList<QHostAddress> _probeTargets;
    // Work started without waiting; it ends with this engine.
    TaskScope _tasks;
};

} // namespace lumora
