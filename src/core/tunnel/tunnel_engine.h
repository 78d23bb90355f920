#pragma once

#include "core/tunnel/byte_stats.h"
#include "core/tunnel/tunnel_config.h"
#include "core/tunnel/tunnel_status.h"
#include "core/tunnel/vpn_protocol.h"
#include "core/utils/result.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <optional>

namespace lumora {

// What a tunnel itself shows of the traffic that crossed it.
struct TrafficReading {
    // Bytes received from the far side since the tunnel came up.
    qint64 received = 0;
    // The last completed handshake with the server, where the transport has one.
    std::optional<QDateTime> latestHandshake;
};

// What a connected tunnel carries: everything the machine sends, or only the traffic of programs
// that follow the desktop's proxy setting.
enum class TunnelReach { everything, systemProxyOnly };

// Brings a tunnel of one transport kind up and down. Its two streams are the signals below;
// events sent while nobody listens are lost.
class TunnelEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TunnelEngine() override = default;

    // Announces the protocol of the next connect.
    virtual QCoro::Task<Result<void>> setProtocol(VpnProtocol protocol) = 0;
    // Success only once the tunnel carries traffic. Engines catch their own errors.
    virtual QCoro::Task<Result<void>> connect(TunnelConfig config) = 0;
    // Completes when the engine has stopped; never fails, and copes with a connect still running.
    virtual QCoro::Task<> disconnect() = 0;
    // Stops the engine's timers; the engine is not used afterwards.
    virtual void dispose() = 0;
    // Undoes what an earlier run of the program left behind when it crashed or was killed (a
    // tunnel, a process, a system setting); completes at once when there is nothing.
    virtual QCoro::Task<> recover() { co_return; }
    // What the tunnel carries while connected.
    virtual TunnelReach reach() const { return TunnelReach::everything; }

    // Whether this engine can tell if traffic crosses its tunnel (readTraffic and probeTraffic).
    virtual bool showsTraffic() const { return false; }
    // The tunnel's receive counter now; none when the tunnel cannot be read.
    virtual QCoro::Task<std::optional<TrafficReading>> readTraffic() { co_return std::nullopt; }
    // A small request through the tunnel to its far side; true once an answer came back.
    virtual QCoro::Task<bool> probeTraffic() { co_return false; }
    // The machine's network path changed: what the tunnel sends to is resolved and set again.
    virtual QCoro::Task<> refreshPath() { co_return; }

signals:
    void statusChanged(lumora::TunnelStatus status);
    void statsSampled(lumora::ByteStats stats);
};

} // namespace lumora
