/*
 * Converts a server entry between JSON and the struct, gives it a text form and a hash, and
 * decides whether it counts as online. Identity, place, load and status are required. The premium
 * flag, tags and latency have fallbacks, so a server without them is still listed.
 */
#include "features/servers/data/server_dto.h"

namespace lumora {

namespace {
// Reads an optional list: absent, null and [] all give an empty list. A non-list or a non-string
// item throws, so ["fast", 3] fails the whole server rather than losing a tag.
QStringList stringList(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return {};
    if (!it->is_array())
        throw JsonDecodeError(std::string("\"") + key + "\": expected a list of strings");
    QStringList items;
    for (const Json& item : *it) {
        if (!item.is_string())
            throw JsonDecodeError(std::string("\"") + key + "\": expected a list of strings");
        items << QString::fromStdString(item.get<std::string>());
    }
    return items;
}
} // namespace

ServerDto ServerDto::fromJson(const Json& json)
{
    // A missing premium flag means false, but a missing latency stays empty, so it can't be
    // mistaken for 0 ms.
    return ServerDto{
        .id = json::requireString(json, "id"),
        .name = json::requireString(json, "name"),
        .countryCode = json::requireString(json, "country_code"),
        .countryName = json::requireString(json, "country_name"),
        .city = json::requireString(json, "city"),
        .loadPercent = json::requireDouble(json, "load_percent"),
        .status = json::requireString(json, "status"),
        .isPremium = json::optionalBool(json, "is_premium").value_or(false),
        .tags = stringList(json, "tags"),
        .latencyEstimateMs = json::optionalTruncatedInt(json, "latency_estimate_ms"),
    };
}

OrderedJson ServerDto::toJson() const
{
    OrderedJson tagList = OrderedJson::array();
    for (const QString& tag : tags)
        tagList.push_back(tag.toStdString());
    OrderedJson out = OrderedJson::object();
    out["id"] = id.toStdString();
    out["name"] = name.toStdString();
    out["country_code"] = countryCode.toStdString();
    out["country_name"] = countryName.toStdString();
    out["city"] = city.toStdString();
    out["load_percent"] = loadPercent;
    out["status"] = status.toStdString();
    out["is_premium"] = isPremium;
    out["tags"] = std::move(tagList);
    // Unknown latency is written as null instead of being left out, so the key is there in both
    // cases.
    out["latency_estimate_ms"] = latencyEstimateMs ? OrderedJson(*latencyEstimateMs) : OrderedJson(nullptr);
    return out;
}

QString ServerDto::toString() const
{
    // One arg call fills all ten places, so "%10" is read as place ten and not as place one
    // followed by a 0.
    return QStringLiteral("ServerDto(id: %1, name: %2, countryCode: %3, countryName: %4, city: %5, loadPercent: %6, "
                          "status: %7, isPremium: %8, tags: [%9], latencyEstimateMs: %10)")
        .arg(id, name, countryCode, countryName, city, QString::number(loadPercent), status,
             isPremium ? QStringLiteral("true") : QStringLiteral("false"), tags.join(QStringLiteral(", ")),
             latencyEstimateMs ? QString::number(*latencyEstimateMs) : QStringLiteral("null"));
}

bool ServerDto::isOnline() const
{
    // Only letter case is ignored: "ONLINE" matches, "online " with a trailing space does not.
    return status.toLower() == QStringLiteral("online");
}

size_t qHash(const ServerDto& s, size_t seed)
{
    // -1 stands for unknown latency in the hash only; operator== compares the optional itself.
    return qHashMulti(seed, s.id, s.name, s.countryCode, s.countryName, s.city, s.loadPercent, s.status, s.isPremium,
                      s.tags, s.latencyEstimateMs.value_or(-1));
}

} // namespace lumora
