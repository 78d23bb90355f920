#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace lumora {

// The transport kinds the client knows. Order matters: screens and stores use the names.
enum class VpnProtocol { wireguard, amneziaWg, websocket };

// The stored name: "wireguard", "amneziaWg", "websocket".
QString vpnProtocolName(VpnProtocol protocol);
// The name read back exactly (case included); none for any other text.
std::optional<VpnProtocol> vpnProtocolFromName(const QString& name);
// "VpnProtocol.{name}", used in messages and log lines.
QString vpnProtocolText(VpnProtocol protocol);

} // namespace lumora

Q_DECLARE_METATYPE(lumora::VpnProtocol)
