/*
 * Maps one managed client between JSON, a value record, a text form and a hash. The usage block is
 * delegated to ClientUsageDto in all four directions, so a change there shows up here. Optional
 * fields stay distinguishable from empty strings when read, and become null when written or
 * printed.
 */
#include "features/management/data/managed_client_dto.h"

#include "features/management/data/management_json.h"

#include <QHashFunctions>

namespace lumora {

using namespace managementJson;

ManagedClientDto ManagedClientDto::fromJson(const Json& json)
{
    // The status and the date strings are kept as received, without parsing or checking. The usage
    // object is required, and an error inside it fails the whole client.
    return ManagedClientDto{
        .id = json::requireString(json, "id"),
        .displayName = json::requireString(json, "display_name"),
        .status = json::requireString(json, "status"),
        .isOnline = json::optionalBool(json, "is_online").value_or(false),
        .lastActiveAt = json::optionalString(json, "last_active_at"),
        .peakDevices = optionalTruncatedInt(json, "peak_devices"),
        .peakDevicesAt = json::optionalString(json, "peak_devices_at"),
        .usage = ClientUsageDto::fromJson(json::requireObject(json, "usage")),
        .planName = json::optionalString(json, "plan_name"),
        .activeUntil = json::optionalString(json, "active_until"),
    };
}

OrderedJson ManagedClientDto::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["id"] = id.toStdString();
    out["display_name"] = displayName.toStdString();
    out["status"] = status.toStdString();
    out["is_online"] = isOnline;
    out["last_active_at"] = jsonValue(lastActiveAt);
    out["peak_devices"] = jsonValue(peakDevices);
    out["peak_devices_at"] = jsonValue(peakDevicesAt);
    out["usage"] = usage.toJson();
    out["plan_name"] = jsonValue(planName);
    out["active_until"] = jsonValue(activeUntil);
    return out;
}

QString ManagedClientDto::toString() const
{
    // An unset optional prints as null, so a plan literally named "null" looks the same here.
    return textForm("ManagedClientDto", {{"id", id},
                                         {"displayName", displayName},
                                         {"status", status},
                                         {"isOnline", text(isOnline)},
                                         {"lastActiveAt", text(lastActiveAt)},
                                         {"peakDevices", text(peakDevices)},
                                         {"peakDevicesAt", text(peakDevicesAt)},
                                         {"usage", usage.toString()},
                                         {"planName", text(planName)},
                                         {"activeUntil", text(activeUntil)}});
}

size_t qHash(const ManagedClientDto& c, size_t seed)
{
    // text() gives set and unset optionals one hashable type. A plan named "null" then collides
    // with no plan, which is harmless because operator== still tells them apart. The first call's
    // result seeds the second, so both halves count.
    seed = qHashMulti(seed, c.id, c.displayName, c.status, c.isOnline, text(c.lastActiveAt), text(c.peakDevices));
    return qHashMulti(seed, text(c.peakDevicesAt), qHash(c.usage), text(c.planName), text(c.activeUntil));
}

} // namespace lumora
