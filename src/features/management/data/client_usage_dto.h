#pragma once

#include "core/utils/json_reader.h"

#include <QString>

#include <optional>

namespace lumora {

// Data use of one managed client in the current period.
struct ClientUsageDto {
    qint64 bytesUsed = 0;
    double gbUsed = 0;
    std::optional<qint64> dataCapGb; // none: no limit
    double percentageUsed = 0;       // may exceed 100
    bool isThrottled = false;

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static ClientUsageDto fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const ClientUsageDto&) const = default;
};

size_t qHash(const ClientUsageDto& usage, size_t seed = 0);

} // namespace lumora
