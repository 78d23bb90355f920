/*
 * Decodes the replies to the status and disconnect calls, throwing when a field has the wrong form
 * and leaving optional fields empty when they are missing.
 */
#include "features/connection/data/connection_status.h"

namespace lumora {

ConnectionStatus ConnectionStatus::fromJson(const Json& json)
{
    std::optional<QDateTime> connectedAt;
    if (const auto text = json::optionalString(json, "connected_at")) {
        // The text is parsed as an ISO timestamp, and an invalid result throws, so a connectedAt
        // that is set always holds a valid time.
        connectedAt = QDateTime::fromString(*text, Qt::ISODateWithMs);
        if (!connectedAt->isValid())
            throw JsonDecodeError("connected_at is not a timestamp");
    }
    return ConnectionStatus{
        .connected = json::requireBool(json, "connected"),
        .connectionId = json::optionalString(json, "connection_id"),
        .serverName = json::optionalString(json, "server_name"),
        .tunnelIp = json::optionalString(json, "tunnel_ip"),
        .connectedAt = connectedAt,
        .bandwidthMbps = json::optionalInt(json, "bandwidth_mbps"),
        .isThrottled = json::optionalBool(json, "is_throttled"),
        .bytesSent = json::optionalInt(json, "bytes_sent"),
        .bytesReceived = json::optionalInt(json, "bytes_received"),
    };
}

DisconnectResult DisconnectResult::fromJson(const Json& json)
{
    const auto it = json.find("session");
    // A reply without a session is a normal success with no figures. With {"session":
    // {"bytes_sent": 10}} only bytesSent is set.
    if (it == json.end() || it->is_null())
        return {};
    const Json& session = json::requireObject(json, "session");
    return DisconnectResult{
        .durationSeconds = json::optionalInt(session, "duration_seconds"),
        .bytesSent = json::optionalInt(session, "bytes_sent"),
        .bytesReceived = json::optionalInt(session, "bytes_received"),
    };
}

} // namespace lumora
