#pragma once

#include "features/management/data/client_usage_dto.h"

#include <QMetaType>

namespace lumora {

// One sub-client of a reseller or administrator.
struct ManagedClientDto {
    QString id;
    QString displayName;
    QString status; // "active", "expired", "suspended" or anything the backend sends
    bool isOnline = false;
    std::optional<QString> lastActiveAt;
    std::optional<qint64> peakDevices;
    std::optional<QString> peakDevicesAt;
    ClientUsageDto usage;
    std::optional<QString> planName;
    std::optional<QString> activeUntil;

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static ManagedClientDto fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const ManagedClientDto&) const = default;
};

size_t qHash(const ManagedClientDto& client, size_t seed = 0);

} // namespace lumora

Q_DECLARE_METATYPE(lumora::ManagedClientDto)
