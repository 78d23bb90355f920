#pragma once

#include "core/tunnel/tunnel_engine.h"
#include "core/utils/clock.h"
#include "core/utils/task_scope.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace lumora {

// A simulated tunnel: connects after a protocol-dependent delay, fails about one time in twenty,
// and invents traffic while connected. Runs only when a simulation was asked for.
class MockTunnelEngine final : public TunnelEngine {
    Q_OBJECT
public:
    // A uniform draw in [0, 1).
    using Uniform = std::function<double()>;

    explicit MockTunnelEngine(Clock& clock, Uniform uniform = {}, QObject* parent = nullptr);
    ~MockTunnelEngine() override;

    QCoro::Task<Result<void>> setProtocol(VpnProtocol protocol) override;
    QCoro::Task<Result<void>> connect(TunnelConfig config) override;
    QCoro::Task<> disconnect() override;
    void dispose() override;
    bool showsTraffic() const override { return true; }
    QCoro::Task<std::optional<TrafficReading>> readTraffic() override;
    // The simulated far side answers while the simulated tunnel is up.
    QCoro::Task<bool> probeTraffic() override;

    TunnelStatus status() const { return _status; }
    VpnProtocol protocol() const { return _protocol; }

private:
    void setStatus(TunnelStatus status);
    void tick();
    qint64 draw(qint64 bound) { return qint64(_uniform() * double(bound)); }

    Clock& _clock;
    Uniform _uniform;
    TunnelStatus _status = TunnelStatus::disconnected;
    VpnProtocol _protocol = VpnProtocol::wireguard;
    // Bumped by disconnect, so a connect still waiting drops its late result.
    ScopedTimer _timer;
    std::optional<QDateTime> _startedAt;
    qint64 _bytesIn = 0;
    qint64 _bytesOut = 0;
    // The connect or disconnect under way.
    TaskScope _work;
};

} // namespace lumora
