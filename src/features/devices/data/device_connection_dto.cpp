#include "features/devices/data/device_connection_dto.h"

#include "features/devices/data/device_text.h"

#include <cmath>
#include <cstdint>

namespace lumora {

namespace {
// Any JSON number, truncated toward zero; a value no qint64 can hold does not fit.
std::optional<qint64> optionalTruncatedInt(const Json& object, const char* key)
{
    const auto value = json::optionalDouble(object, key);
    if (!value)
        return std::nullopt;
    const Json& number = object.at(key);
    if (number.is_number_integer() && !(number.is_number_unsigned() && number.get<quint64>() > quint64(INT64_MAX)))
        return number.get<qint64>();
    if (!std::isfinite(*value) || std::abs(*value) >= 9.2e18)
        throw JsonDecodeError(std::string("\"") + key + "\": number out of range");
    return static_cast<qint64>(std::trunc(*value));
}
} // namespace

DeviceConnectionDto DeviceConnectionDto::fromJson(const Json& json)
{
    return DeviceConnectionDto{
        .connected = json::requireBool(json, "connected"),
        .serverName = json::optionalString(json, "server_name"),
        .serverCountry = json::optionalString(json, "server_country"),
        .tunnelIp = json::optionalString(json, "tunnel_ip"),
        .connectedAt = json::optionalString(json, "connected_at"),
        .bandwidthMbps = optionalTruncatedInt(json, "bandwidth_mbps"),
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
    out["bandwidth_mbps"] = bandwidthMbps ? OrderedJson(*bandwidthMbps) : OrderedJson(nullptr);
    return out;
}

QString DeviceConnectionDto::toString() const
{
    return QStringLiteral("DeviceConnectionDto(connected: %1, serverName: %2, serverCountry: %3, tunnelIp: %4, "
                          "connectedAt: %5, bandwidthMbps: %6)")
        .arg(deviceText::text(connected), deviceText::text(serverName), deviceText::text(serverCountry),
             deviceText::text(tunnelIp), deviceText::text(connectedAt),
             bandwidthMbps ? QString::number(*bandwidthMbps) : QStringLiteral("null"));
}

size_t qHash(const DeviceConnectionDto& c, size_t seed)
{
    return qHashMulti(seed, c.connected, c.serverName.value_or(QString()), c.serverCountry.value_or(QString()),
                      c.tunnelIp.value_or(QString()), c.connectedAt.value_or(QString()), c.bandwidthMbps.value_or(-1));
}

} // namespace lumora
