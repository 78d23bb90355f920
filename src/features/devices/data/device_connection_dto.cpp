/*
 * Converts a device's connection record from and to JSON, and to text and a hash. Reading and
 * writing use the same six snake_case keys.
 */
#include "features/devices/data/device_connection_dto.h"

#include "features/devices/data/device_text.h"

namespace lumora {

DeviceConnectionDto DeviceConnectionDto::fromJson(const Json& json)
{
    // Initializers in braces run in written order, so "connected" is checked before the optional
    // keys are read.
    return DeviceConnectionDto{
        .connected = json::requireBool(json, "connected"),
        .serverName = json::optionalString(json, "server_name"),
        .serverCountry = json::optionalString(json, "server_country"),
        .tunnelIp = json::optionalString(json, "tunnel_ip"),
        .connectedAt = json::optionalString(json, "connected_at"),
        .bandwidthMbps = json::optionalTruncatedInt(json, "bandwidth_mbps"),
    };
}

OrderedJson DeviceConnectionDto::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["connected"] = connected;
    out["server_name"] = deviceText::jsonValue(serverName);
    out["server_country"] = deviceText::jsonValue(serverCountry);
    out["tunnel_ip"] = deviceText::jsonValue(tunnelIp);
    out["connected_at"] = deviceText::jsonValue(connectedAt);
    // An empty optional is written as null, so the key is present either way.
    out["bandwidth_mbps"] = bandwidthMbps ? OrderedJson(*bandwidthMbps) : OrderedJson(nullptr);
    return out;
}

QString DeviceConnectionDto::toString() const
{
    // The multi-argument arg() fills the markers in one pass, so a server name containing "%4" is
    // not taken for a marker.
    return QStringLiteral("DeviceConnectionDto(connected: %1, serverName: %2, serverCountry: %3, tunnelIp: %4, "
                          "connectedAt: %5, bandwidthMbps: %6)")
        .arg(deviceText::text(connected), deviceText::text(serverName), deviceText::text(serverCountry),
             deviceText::text(tunnelIp), deviceText::text(connectedAt),
             bandwidthMbps ? QString::number(*bandwidthMbps) : QStringLiteral("null"));
}

size_t qHash(const DeviceConnectionDto& c, size_t seed)
{
    // An absent bandwidth hashes like -1. Such a collision is allowed, because operator== still
    // tells the records apart.
    return qHashMulti(seed, c.connected, c.serverName.value_or(QString()), c.serverCountry.value_or(QString()),
                      c.tunnelIp.value_or(QString()), c.connectedAt.value_or(QString()), c.bandwidthMbps.value_or(-1));
}

} // namespace lumora
