/*
 * Converts a device record from and to JSON, and to text and a hash. The nested connection is
 * handed to DeviceConnectionDto's own functions, and absent values come out as null in both JSON
 * and text.
 */
#include "features/devices/data/device_dto.h"

#include "features/devices/data/device_text.h"

namespace lumora {

DeviceDto DeviceDto::fromJson(const Json& json)
{
    std::optional<DeviceConnectionDto> connection;
    // A missing key and an explicit null both leave the connection empty; other values must be an
    // object.
    if (const auto it = json.find("connection"); it != json.end() && !it->is_null())
        connection = DeviceConnectionDto::fromJson(json::requireObject(json, "connection"));
    // A missing "is_active" counts as true, while the four keys read with requireString must be
    // present.
    return DeviceDto{
        .id = json::requireString(json, "id"),
        .name = json::requireString(json, "name"),
        .platform = json::requireString(json, "platform"),
        .publicKey = json::requireString(json, "public_key"),
        .isActive = json::optionalBool(json, "is_active").value_or(true),
        .lastSeenAt = json::optionalString(json, "last_seen_at"),
        .connection = std::move(connection),
    };
}

OrderedJson DeviceDto::toJson() const
{
    OrderedJson out = OrderedJson::object();
    // toStdString gives UTF-8, the encoding JSON text uses.
    out["id"] = id.toStdString();
    out["name"] = name.toStdString();
    out["platform"] = platform.toStdString();
    out["public_key"] = publicKey.toStdString();
    out["is_active"] = isActive;
    out["last_seen_at"] = deviceText::jsonValue(lastSeenAt);
    out["connection"] = connection ? connection->toJson() : OrderedJson(nullptr);
    return out;
}

QString DeviceDto::toString() const
{
    return QStringLiteral("DeviceDto(id: %1, name: %2, platform: %3, publicKey: %4, isActive: %5, lastSeenAt: %6, "
                          "connection: %7)")
        .arg(id, name, platform, publicKey, deviceText::text(isActive), deviceText::text(lastSeenAt),
             connection ? connection->toString() : QStringLiteral("null"));
}

size_t qHash(const DeviceDto& d, size_t seed)
{
    // An absent connection adds 0; a present one is hashed first and then mixed in with the outer
    // seed.
    return qHashMulti(seed, d.id, d.name, d.platform, d.publicKey, d.isActive, d.lastSeenAt.value_or(QString()),
                      d.connection ? qHash(*d.connection) : size_t(0));
}

} // namespace lumora
