#pragma once

#include "core/platform/method_channel.h"
#include "core/tunnel/tunnel_engine.h"
#include "core/utils/clock.h"
#include "core/utils/task_scope.h"

namespace lumora {

// The websocket transport where the desktop engine cannot run: hands the client document to the
// program's native side over the "com.lumoravpn.app/xray" channel.
class XrayTunnelEngine final : public TunnelEngine {
    Q_OBJECT
public:
    static inline const QString channelName = QStringLiteral("com.lumoravpn.app/xray");

    XrayTunnelEngine(MethodChannel& channel, Clock& clock, QObject* parent = nullptr);

    QCoro::Task<Result<void>> setProtocol(VpnProtocol protocol) override;
    QCoro::Task<Result<void>> connect(TunnelConfig config) override;
    QCoro::Task<> disconnect() override;
    void dispose() override;

private:
    void updateStatus(TunnelStatus status) { emit statusChanged(status); }
    void startStatsPolling();
    void stopStatsPolling() { _statsTimer.cancel(); }
    QCoro::Task<> pollStats();

    MethodChannel& _channel;
    Clock& _clock;
    ScopedTimer _statsTimer;
    // Work started without waiting; it ends with this engine.
    TaskScope _tasks;
};

} // namespace lumora
