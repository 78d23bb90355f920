#pragma once

#include "core/tunnel/byte_stats.h"
#include "core/tunnel/tunnel_engine.h"
#include "core/tunnel/tunnel_status.h"
#include "core/tunnel/vpn_protocol.h"

#include <QCoroTask>
#include <QObject>

namespace lumora {

// Hands out the engine of each protocol and merges the status and statistics of every engine
// resolved so far into its own two signals, each naming the engine it came from.
class TunnelEngineResolver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TunnelEngineResolver() override = default;

    virtual TunnelEngine& resolve(VpnProtocol protocol) = 0;
    virtual QCoro::Task<> disconnectAll() = 0;
    virtual void dispose() = 0;

signals:
    void mergedStatus(lumora::TunnelEngine* engine, lumora::TunnelStatus status);
    void mergedStats(lumora::TunnelEngine* engine, lumora::ByteStats stats);
};

} // namespace lumora
