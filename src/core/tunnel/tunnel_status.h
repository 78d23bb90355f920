#pragma once

#include <QMetaType>
#include <QString>

namespace lumora {

// Engine and connection status. Order matters: screens switch on it. `degraded` is the
// connection's alone (no engine reports it): the tunnel is up but no traffic crosses it.
enum class TunnelStatus { disconnected, connecting, negotiating, connected, reconnecting, disconnecting, failed, degraded };

// A tunnel is up: crossing (`connected`) or not (`degraded`).
inline bool tunnelIsUp(TunnelStatus status) { return status == TunnelStatus::connected || status == TunnelStatus::degraded; }

QString tunnelStatusName(TunnelStatus status);
// "TunnelStatus.{name}", used in log lines.
QString tunnelStatusText(TunnelStatus status);

} // namespace lumora

Q_DECLARE_METATYPE(lumora::TunnelStatus)
