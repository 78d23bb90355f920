#pragma once

#include "core/tunnel/tunnel_config.h"

#include <QString>

#include <optional>

namespace lumora::wg_config_safety {

// Always routes IPv6 as well, so it cannot leak around the tunnel.
QString allowedIpsWithIpv6(const QString& ranges);
// Always names a DNS server.
QString dnsWithFallback(const QString& dns);

// The root side builds commands from the text's values, so every value that goes into the text
// is checked first. Returns why the config cannot be used, or nothing.
std::optional<QString> rejectReason(const TunnelConfig& config);
// True only for the ten lines the engine writes, each with a well-formed value: what the root
// side accepts.
bool isKnownConfigText(const QString& text);

} // namespace lumora::wg_config_safety
