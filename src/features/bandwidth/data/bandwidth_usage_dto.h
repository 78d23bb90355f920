#pragma once

#include "core/utils/json_reader.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <optional>

namespace lumora {

// The account's data use in the current billing period, as the backend computes it. Every key
// may be absent or null.
struct BandwidthUsageDto {
    QString period = QStringLiteral("—");
    qint64 bytesUsed = 0;
    double gbUsed = 0;
    std::optional<qint64> dataCapGb;
    std::optional<qint64> dataCapMb;
    double percentageUsed = 0;
    bool isThrottled = false;
    // None: no speed limit.
    std::optional<qint64> currentBandwidthMbps;
    qint64 daysRemaining = 0;
    std::optional<double> projectedUsageGb;
    bool willHitCap = false;

    // Throws JsonDecodeError when a value has the wrong type.
    static BandwidthUsageDto fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const BandwidthUsageDto&) const = default;
};

size_t qHash(const BandwidthUsageDto& usage, size_t seed = 0);

} // namespace lumora

Q_DECLARE_METATYPE(lumora::BandwidthUsageDto)
