/*
 * Converts a plan between the backend's JSON and a typed record, and gives its text form, feature
 * test and hash. fromJson settles the defaults once: missing features become an empty object and a
 * missing plan type becomes "subscription", so the other methods need no test for either. The
 * remaining optional fields stay absent in the record.
 */
#include "features/subscription/data/plan_dto.h"

#include "core/utils/record_text.h"

namespace lumora {

PlanDto PlanDto::fromJson(const Json& json)
{
    // Missing and null features both leave this empty object. Any other value goes to
    // requireObject, so a list or a text fails the whole plan.
    Json features = Json::object();
    if (const auto it = json.find("features"); it != json.end() && !it->is_null())
        features = json::requireObject(json, "features");
    // The entries are evaluated from top to bottom and must follow the members' declaration order.
    // The first bad key throws, so no half-filled plan is returned.
    return PlanDto{
        .id = json::requireString(json, "id"),
        .name = json::requireString(json, "name"),
        .slug = json::requireString(json, "slug"),
        .priceMonthly = json::requireDouble(json, "price_monthly"),
        .priceYearly = json::optionalDouble(json, "price_yearly"),
        .maxDevices = json::requireTruncatedInt(json, "max_devices"),
        .bandwidthLimitMbps = json::optionalInt(json, "bandwidth_limit_mbps"),
        .dataCapGb = json::optionalInt(json, "data_cap_gb"),
        .dataCapMb = json::optionalInt(json, "data_cap_mb"),
        .planType = json::optionalString(json, "plan_type").value_or(QStringLiteral("subscription")),
        .validityDays = json::optionalInt(json, "validity_days"),
        .features = std::move(features),
    };
}

OrderedJson PlanDto::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["id"] = id.toStdString();
    out["name"] = name.toStdString();
    out["slug"] = slug.toStdString();
    out["price_monthly"] = priceMonthly;
    out["price_yearly"] = recordText::jsonValue(priceYearly);
    out["max_devices"] = maxDevices;
    out["bandwidth_limit_mbps"] = recordText::jsonValue(bandwidthLimitMbps);
    out["data_cap_gb"] = recordText::jsonValue(dataCapGb);
    out["data_cap_mb"] = recordText::jsonValue(dataCapMb);
    out["plan_type"] = planType.toStdString();
    out["validity_days"] = recordText::jsonValue(validityDays);
    // features is a Json and out an OrderedJson, so the object is carried over as text and parsed
    // again.
    out["features"] = OrderedJson::parse(features.dump());
    return out;
}

QString PlanDto::toString() const
{
    using recordText::text;
    // The first arg() call fills %1 to %9 together; "%10" counts as number ten, not as %1 and a
    // zero. The second call fills the numbers left, %10 to %12.
    return QStringLiteral("PlanDto(id: %1, name: %2, slug: %3, priceMonthly: %4, priceYearly: %5, maxDevices: %6, "
                          "bandwidthLimitMbps: %7, dataCapGb: %8, dataCapMb: %9, planType: %10, validityDays: %11, "
                          "features: %12)")
        .arg(id, name, slug, text(priceMonthly), text(priceYearly), text(maxDevices), text(bandwidthLimitMbps),
             text(dataCapGb), text(dataCapMb))
        .arg(planType, text(validityDays), QString::fromStdString(features.dump()));
}

bool PlanDto::hasFeature(const char* key) const
{
    const auto it = features.find(key);
    // The type test has to precede get<bool>(), which throws on a value such as 1 or "true"; with
    // it those simply count as not having the feature.
    return it != features.end() && it->is_boolean() && it->get<bool>();
}

size_t qHash(const PlanDto& p, size_t seed)
{
    // Only the feature keys: 1 and 1.0 compare equal but print differently.
    size_t featureKeys = 0;
    for (const auto& item : p.features.items())
        featureKeys = qHashMulti(featureKeys, QString::fromStdString(item.key()));
    // An absent number is hashed as -1, which keeps it apart from 0. A stored -1 would share that
    // hash, which costs only a collision, since equality still tells the two apart.
    return qHashMulti(seed, p.id, p.name, p.slug, p.priceMonthly, p.priceYearly.value_or(-1), p.maxDevices,
                      p.bandwidthLimitMbps.value_or(-1), p.dataCapGb.value_or(-1), p.dataCapMb.value_or(-1),
                      p.planType, p.validityDays.value_or(-1), featureKeys);
}

} // namespace lumora
