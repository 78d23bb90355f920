/*
 * Turns a TunnelStatus into its enumerator's spelling, bare or prefixed for log lines, so `failed`
 * gives "failed" and "TunnelStatus.failed".
 */
#include "core/tunnel/tunnel_status.h"

namespace lumora {

QString tunnelStatusName(TunnelStatus status)
{
    switch (status) {
    case TunnelStatus::disconnected: return QStringLiteral("disconnected");
    case TunnelStatus::connecting: return QStringLiteral("connecting");
    case TunnelStatus::negotiating: return QStringLiteral("negotiating");
    case TunnelStatus::connected: return QStringLiteral("connected");
    case TunnelStatus::reconnecting: return QStringLiteral("reconnecting");
    case TunnelStatus::disconnecting: return QStringLiteral("disconnecting");
    case TunnelStatus::failed: return QStringLiteral("failed");
    case TunnelStatus::degraded: return QStringLiteral("degraded");
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new status lacks a case.
    return {};
}

QString tunnelStatusText(TunnelStatus status) { return QStringLiteral("TunnelStatus.") + tunnelStatusName(status); }

} // namespace lumora
