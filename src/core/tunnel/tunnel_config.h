#pragma once

#include "core/platform/amneziawg_obfuscation.h"

#include <QString>

#include <optional>

namespace lumora {

// What the Xray engines need beyond the WireGuard fields.
struct XrayTunnelConfig {
    QString uuid;
    QString path;
    QString sni;
    // The TLS hello the core imitates ("chrome", …); "" for the core's own.
    QString fingerprint;

    bool operator==(const XrayTunnelConfig&) const = default;
};

// The one input of every tunnel engine's connect.
struct TunnelConfig {
    QString serverAddress;
    int serverPort = 0;
    QString serverPublicKey;
    QString privateKey; // "" when none is stored
    QString tunnelIp;   // as the server wrote it, "/32" included
    QString dns;
    QString allowedIps;
    int persistentKeepalive = 25;
    std::optional<XrayTunnelConfig> xray;
    // An AmneziaWG attempt's values: such a tunnel is obfuscated or does not come up.
    std::optional<AmneziaWgObfuscation> obfuscation;

    bool operator==(const TunnelConfig&) const = default;
};

} // namespace lumora
