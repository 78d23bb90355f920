#pragma once

#include "core/tunnel/tunnel_config.h"
#include "core/utils/json_reader.h"

#include <QStringList>

#include <optional>

namespace lumora {

// Reply of the legacy "/connect": one server, one tunnel config and the protocols to try.
struct ConnectionConfig {
    QString serverName;
    QString serverCountry;
    QString tunnelIp; // for display: every "/32" removed
    QString connectionId;
    TunnelConfig tunnelConfig;
    std::optional<QStringList> fallbackChain;

    // Throws JsonDecodeError when the reply does not fit.
    static ConnectionConfig fromJson(const Json& json, const QString& privateKey);
    bool operator==(const ConnectionConfig&) const = default;
};

} // namespace lumora
