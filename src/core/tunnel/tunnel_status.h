#pragma once

#include <QMetaType>
#include <QString>

namespace lumora {

// Engine and connection status. Order matters: screens switch on it.
enum class TunnelStatus { disconnected, connecting, negotiating, connected, reconnecting, disconnecting, failed };

QString tunnelStatusName(TunnelStatus status);
// "TunnelStatus.{name}", used in log lines.
QString tunnelStatusText(TunnelStatus status);

} // namespace lumora

Q_DECLARE_METATYPE(lumora::TunnelStatus)
