#pragma once

#include "core/utils/json_reader.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace lumora {

// A device's current connection as the backend reports it.
struct DeviceConnectionDto {
    bool connected = false;
    std::optional<QString> serverName;
    std::optional<QString> serverCountry;
    std::optional<QString> tunnelIp;
    std::optional<QString> connectedAt;
    std::optional<qint64> bandwidthMbps;

    // Throws JsonDecodeError when "connected" is missing or a value is mistyped.
    static DeviceConnectionDto fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const DeviceConnectionDto&) const = default;
};

size_t qHash(const DeviceConnectionDto& connection, size_t seed = 0);

} // namespace lumora
