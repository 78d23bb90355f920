#pragma once

#include "core/utils/json_reader.h"

#include <QDateTime>

#include <optional>

namespace lumora {

// Reply of "/connection/status". Only `connected` is acted on; the rest is type-checked.
struct ConnectionStatus {
    bool connected = false;
    std::optional<QString> connectionId;
    std::optional<QString> serverName;
    std::optional<QString> tunnelIp;
    std::optional<QDateTime> connectedAt;
    std::optional<qint64> bandwidthMbps;
    std::optional<bool> isThrottled;
    std::optional<qint64> bytesSent;
    std::optional<qint64> bytesReceived;

    static ConnectionStatus fromJson(const Json& json);
    bool operator==(const ConnectionStatus&) const = default;
};

// Reply of "/disconnect"; nobody reads it, but it must have its shape.
struct DisconnectResult {
    std::optional<qint64> durationSeconds;
    std::optional<qint64> bytesSent;
    std::optional<qint64> bytesReceived;

    static DisconnectResult fromJson(const Json& json);
    bool operator==(const DisconnectResult&) const = default;
};

} // namespace lumora
