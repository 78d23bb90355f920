#pragma once

#include "core/tunnel/byte_stats.h"
#include "core/tunnel/tunnel_status.h"
#include "core/tunnel/vpn_protocol.h"

#include <QCoroTask>
#include <QObject>

namespace lumora {

class TunnelEngine;

// Hands out the engine of each protocol and merges the status and statistics of every engine
// resolved so far into its own two signals.
class TunnelEngineResolver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TunnelEngineResolver() override = default;

    virtual TunnelEngine& resolve(VpnProtocol protocol) = 0;
    virtual QCoro::Task<> disconnectAll() = 0;
    virtual void dispose() = 0;

signals:
    void mergedStatus(lumora::TunnelStatus status);
    void mergedStats(lumora::ByteStats stats);
};

} // namespace lumora
