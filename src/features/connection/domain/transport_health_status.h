#pragma once

#include <QMetaType>

namespace lumora {

// One health check of the active transport.
struct TransportHealthStatus {
    bool isHealthy = false;
    int latencyMs = -1;      // on a time-out, the limit; -1 when nothing was measured
    double packetLoss = 100; // percent: 0 for a successful check, 100 otherwise
    int consecutiveFailures = 0;

    bool operator==(const TransportHealthStatus&) const = default;
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::TransportHealthStatus)
