/*
 * Converts the usage record between JSON, text and a hash. Reading fills gaps with defaults,
 * except where "not given" has its own meaning: those fields stay empty optionals and are written
 * back as null. Comparison is generated from the members, but the conversions and the hash list
 * them by hand, so a new field must be added to each.
 */
#include "features/bandwidth/data/bandwidth_usage_dto.h"

namespace lumora {

namespace {
QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An empty optional prints as "null", which keeps it apart from a real 0.
template <typename T>
QString text(const std::optional<T>& value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

template <typename T>
OrderedJson jsonValue(const std::optional<T>& value)
{
    // Both branches are wrapped because the conditional operator needs one common type.
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}
} // namespace

BandwidthUsageDto BandwidthUsageDto::fromJson(const Json& json)
{
    // Checked first, so a list or a bare value is refused instead of passing as a record of
    // defaults.
    if (!json.is_object())
        throw JsonDecodeError("expected an object");
    // The designators must follow the order in which the struct declares its members. Caps, speed
    // and projection have no default: an absent cap is not a cap of 0.
    return BandwidthUsageDto{
        .period = json::optionalString(json, "period").value_or(QStringLiteral("—")),
        .bytesUsed = json::optionalTruncatedInt(json, "bytes_used").value_or(0),
        .gbUsed = json::optionalDouble(json, "gb_used").value_or(0),
        .dataCapGb = json::optionalTruncatedInt(json, "data_cap_gb"),
        .dataCapMb = json::optionalTruncatedInt(json, "data_cap_mb"),
        .percentageUsed = json::optionalDouble(json, "percentage_used").value_or(0),
        .isThrottled = json::optionalBool(json, "is_throttled").value_or(false),
        .currentBandwidthMbps = json::optionalTruncatedInt(json, "current_bandwidth_mbps"),
        .daysRemaining = json::optionalTruncatedInt(json, "days_remaining").value_or(0),
        .projectedUsageGb = json::optionalDouble(json, "projected_usage_gb"),
        .willHitCap = json::optionalBool(json, "will_hit_cap").value_or(false),
    };
}

OrderedJson BandwidthUsageDto::toJson() const
{
    // Every key is written, including those without a value, so the output has the same shape for
    // every record.
    OrderedJson out = OrderedJson::object();
    out["period"] = period.toStdString();
    out["bytes_used"] = bytesUsed;
    out["gb_used"] = gbUsed;
    out["data_cap_gb"] = jsonValue(dataCapGb);
    out["data_cap_mb"] = jsonValue(dataCapMb);
    out["percentage_used"] = percentageUsed;
    out["is_throttled"] = isThrottled;
    out["current_bandwidth_mbps"] = jsonValue(currentBandwidthMbps);
    out["days_remaining"] = daysRemaining;
    out["projected_usage_gb"] = jsonValue(projectedUsageGb);
    out["will_hit_cap"] = willHitCap;
    return out;
}

QString BandwidthUsageDto::toString() const
{
    // One `arg` call fills all places in a single pass, so a "%2" inside the period text is not
    // taken for a placeholder. Doubles print with six significant digits: 12.3456789 becomes
    // 12.3457.
    return QStringLiteral("BandwidthUsageDto(period: %1, bytesUsed: %2, gbUsed: %3, dataCapGb: %4, dataCapMb: %5, "
                          "percentageUsed: %6, isThrottled: %7, currentBandwidthMbps: %8, daysRemaining: %9, "
                          "projectedUsageGb: %10, willHitCap: %11)")
        .arg(period, QString::number(bytesUsed), QString::number(gbUsed), text(dataCapGb), text(dataCapMb),
             QString::number(percentageUsed), text(isThrottled), text(currentBandwidthMbps),
             QString::number(daysRemaining), text(projectedUsageGb), text(willHitCap));
}

size_t qHash(const BandwidthUsageDto& u, size_t seed)
{
    // Each optional adds its presence as well as its value, so no cap and a cap of 0 feed
    // different data into the hash.
    seed = qHashMulti(seed, u.period, u.bytesUsed, u.gbUsed, u.dataCapGb.has_value(), u.dataCapGb.value_or(0),
                      u.dataCapMb.has_value(), u.dataCapMb.value_or(0), u.percentageUsed);
    // The first half's result seeds the second, so all fields count.
    return qHashMulti(seed, u.isThrottled, u.currentBandwidthMbps.has_value(), u.currentBandwidthMbps.value_or(0),
                      u.daysRemaining, u.projectedUsageGb.has_value(), u.projectedUsageGb.value_or(0), u.willHitCap);
}

} // namespace lumora
