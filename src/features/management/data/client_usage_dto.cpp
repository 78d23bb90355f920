/*
 * Turns one client's usage figures from JSON into a value record and back, and gives that record a
 * text form and a hash. ManagedClientDto nests it and calls these same four functions for its
 * usage part.
 */
#include "features/management/data/client_usage_dto.h"

#include "features/management/data/management_json.h"

#include <QHashFunctions>

namespace lumora {

using namespace managementJson;

ClientUsageDto ClientUsageDto::fromJson(const Json& json)
{
    // Whole-number fields also accept fractions and drop them: a bytes_used of 1536.9 is stored as
    // 1536.
    return ClientUsageDto{
        .bytesUsed = requireTruncatedInt(json, "bytes_used"),
        .gbUsed = json::requireDouble(json, "gb_used"),
        .dataCapGb = optionalTruncatedInt(json, "data_cap_gb"),
        .percentageUsed = json::requireDouble(json, "percentage_used"),
        .isThrottled = json::optionalBool(json, "is_throttled").value_or(false),
    };
}

OrderedJson ClientUsageDto::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["bytes_used"] = bytesUsed;
    out["gb_used"] = gbUsed;
    // No cap is written as an explicit null, so the key stays in the output.
    out["data_cap_gb"] = jsonValue(dataCapGb);
    out["percentage_used"] = percentageUsed;
    out["is_throttled"] = isThrottled;
    return out;
}

QString ClientUsageDto::toString() const
{
    return textForm("ClientUsageDto", {{"bytesUsed", QString::number(bytesUsed)},
                                       {"gbUsed", text(gbUsed)},
                                       {"dataCapGb", text(dataCapGb)},
                                       {"percentageUsed", text(percentageUsed)},
                                       {"isThrottled", text(isThrottled)}});
}

size_t qHash(const ClientUsageDto& u, size_t seed)
{
    // The has_value() flag keeps no cap (false, 0) distinct from a cap of 0 (true, 0).
    return qHashMulti(seed, u.bytesUsed, u.gbUsed, u.dataCapGb.has_value(), u.dataCapGb.value_or(0), u.percentageUsed,
                      u.isThrottled);
}

} // namespace lumora
