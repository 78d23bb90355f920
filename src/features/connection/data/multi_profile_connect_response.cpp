/*
 * Decodes the list of transports offered for one server, with its shared connection data, and
 * writes it back. Profiles are sorted while decoding, so later users can take the list order as
 * the order of preference.
 */
#include "features/connection/data/multi_profile_connect_response.h"

#include <algorithm>

namespace lumora {

QList<ConnectionProfile> sortedByPriority(QList<ConnectionProfile> profiles)
{
    // Works on its own copy of the list. Priorities 2, 1, 2 become 1, 2, 2, with the two 2s in the
    // order the backend sent them.
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const ConnectionProfile& a, const ConnectionProfile& b) { return a.priority < b.priority; });
    return profiles;
}

MultiProfileConnectResponse MultiProfileConnectResponse::fromJson(const Json& json)
{
    const auto list = json.find("profiles");
    if (list == json.end() || !list->is_array())
        throw JsonDecodeError("profiles is not an array");
    QList<ConnectionProfile> profiles;
    // One malformed profile throws and rejects the whole reply. An empty array is accepted and
    // gives an empty list.
    for (const Json& item : *list)
        profiles.append(ConnectionProfile::fromJson(item));
    // Keeps its built-in defaults when the object is absent or null.
    HealthCheckConfig healthCheck;
    if (const auto it = json.find("health_check"); it != json.end() && !it->is_null())
        healthCheck = HealthCheckConfig::fromJson(json::requireObject(json, "health_check"));
    return MultiProfileConnectResponse{
        .profiles = sortedByPriority(std::move(profiles)),
        .connectionId = json::requireString(json, "connection_id"),
        .healthCheck = healthCheck,
        .serverName = json::optionalString(json, "server_name").value_or(QString()),
        .serverCountry = json::optionalString(json, "server_country").value_or(QString()),
    };
}

OrderedJson MultiProfileConnectResponse::toJson() const
{
    OrderedJson out = OrderedJson::object();
    OrderedJson list = OrderedJson::array();
    for (const ConnectionProfile& profile : profiles)
        list.push_back(profile.toJson());
    out["profiles"] = std::move(list);
    out["connection_id"] = connectionId.toStdString();
    out["health_check"] = healthCheck.toJson();
    out["server_name"] = serverName.toStdString();
    out["server_country"] = serverCountry.toStdString();
    return out;
}

} // namespace lumora
