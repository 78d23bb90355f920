#pragma once

#include "features/devices/data/device_connection_dto.h"

#include <QMetaType>

namespace lumora {

// One registered device of the account.
struct DeviceDto {
    QString id;
    QString name;
    QString platform;
    QString publicKey;
    bool isActive = true;
    std::optional<QString> lastSeenAt;
    std::optional<DeviceConnectionDto> connection;

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static DeviceDto fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const DeviceDto&) const = default;
};

size_t qHash(const DeviceDto& device, size_t seed = 0);

} // namespace lumora

Q_DECLARE_METATYPE(lumora::DeviceDto)
