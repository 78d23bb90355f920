#pragma once

#include "core/tunnel/tunnel_engine.h"
#include "core/utils/task.h"

#include <QList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace lumora::test {

// An engine whose connects follow a script: succeed at once, fail at once, or hang until the
// next disconnect (or `finishHanging`). Records every call.
class ScriptedTunnelEngine final : public TunnelEngine {
    Q_OBJECT
public:
    enum class Outcome { succeed, fail, hang };

    explicit ScriptedTunnelEngine(QObject* parent = nullptr) : TunnelEngine(parent) {}

    // Outcomes of the next connects, in order; succeed when the script is empty.
    std::deque<Outcome> script;
    bool throwOnDisconnect = false;
    // Runs as each connect begins, before its outcome.
    std::function<void()> onConnect;

    QList<TunnelConfig> connects;
    QList<VpnProtocol> protocolsSet;
    int disconnects = 0;
    bool disposed = false;
    TunnelStatus status = TunnelStatus::disconnected;

    // Traffic as the test drives it: the receive counter, and the answers of the next probes
    // (`probeAnswers` once they run out).
    bool showsTrafficFlag = false;
    qint64 received = 0;
    std::deque<bool> nextProbeAnswers;
    bool probeAnswers = true;
    int reads = 0;
    int probes = 0;
    int pathRefreshes = 0;

    QCoro::Task<Result<void>> setProtocol(VpnProtocol protocol) override;
    QCoro::Task<Result<void>> connect(TunnelConfig config) override;
    QCoro::Task<> disconnect() override;
    void dispose() override { disposed = true; }
    bool showsTraffic() const override { return showsTrafficFlag; }
    QCoro::Task<std::optional<TrafficReading>> readTraffic() override;
    QCoro::Task<bool> probeTraffic() override;
    QCoro::Task<> refreshPath() override;

    void emitStatus(TunnelStatus s);
    // Ends a hanging connect with success (or failure) as if the tunnel came up late.
    void finishHanging(bool succeeded);

private:
    // Connects hanging now; woken directly, not through a queued signal, so that a second
    // release while the first is still on its way cannot reach an ended wait.
    std::vector<std::shared_ptr<Race<bool>>> _hanging;
};

} // namespace lumora::test
