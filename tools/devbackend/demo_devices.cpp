/*
 * Keeps the devices of all accounts in one list, seeded with four for the demo user. Reads and
 * removals filter by owner, while the public key check spans every account. Adding does not look
 * for duplicates itself, so callers must ask about the key first to keep it unique.
 */
#include "demo_devices.h"

#include <QDateTime>
#include <QUuid>

namespace lumora::dev {

// Empty text and an empty connection record become JSON null, not "" or {}. A device is always
// active here because removal deletes it from the list. The owner id is left out.
QJsonObject DemoDevice::toJson() const
{
    return {{"id", id},
            {"name", name},
            {"platform", platform},
            {"public_key", publicKey},
            {"is_active", true},
            {"last_seen_at", lastSeenAt.isEmpty() ? QJsonValue() : QJsonValue(lastSeenAt)},
            {"connection", connection.isEmpty() ? QJsonValue() : QJsonValue(connection)}};
}

DemoDevices::DemoDevices()
{
    // One device of the demo user that is online elsewhere, so the device list is not empty.
    _devices.append(DemoDevice{"dev-demo-phone", "usr-demo", "Pixel 8", "android",
                               "kHk0PJ2yTn8hGm0V3Tg3Xx8Yc1zYt2h0bMZb3GZ3vEw=", "2026-12-01T09:30:00Z",
                               QJsonObject{{"connected", true},
                                           {"server_name", "Madrid 1"},
                                           {"server_country", "ES"},
                                           {"tunnel_ip", "10.8.0.12"},
                                           {"connected_at", "2026-12-01T09:00:00Z"},
                                           {"bandwidth_mbps", 42.5}}});
    // The other card states: the client's own "macOS" spelling (generic icon) with a record that
    // is not connected, an iPhone connected without a server name, a PC without any record.
    _devices.append(DemoDevice{"dev-demo-laptop", "usr-demo", "MacBook Air", "macOS",
                               "3cN8b0pVwT9mZ2qk7yQe1Rr4sLx6uHf5jAa0oGi8dBc=", "2026-11-28T18:12:00Z",
                               QJsonObject{{"connected", false}, {"server_name", "Frankfurt 1"}}});
    _devices.append(DemoDevice{"dev-demo-iphone", "usr-demo", "iPhone de Ana", "ios",
                               "Vq1dE0wR6tYp3sLk9zXc2vBn5mAh8gJf4uIo7eKr0lM=", "2026-12-01T08:45:00Z",
                               QJsonObject{{"connected", true}, {"tunnel_ip", "10.8.0.14"}}});
    // The empty last field means no connection record, which the JSON shows as null.
    _devices.append(DemoDevice{"dev-demo-pc", "usr-demo", "PC del estudio", "windows",
                               "Hs5kL2pQ8wEr1tYu4iOa7sDf0gHj3kLz6xCv9bNm2qW=", "2026-10-02T21:03:00Z", {}});
}

// Returns copies, so changing them does not alter the stored devices. An unknown owner gets an
// empty list.
QList<DemoDevice> DemoDevices::of(const QString& ownerId) const
{
    QList<DemoDevice> owned;
    for (const DemoDevice& device : _devices) {
        if (device.ownerId == ownerId)
            owned.append(device);
    }
    return owned;
}

// The comparison is exact text and ignores the owner, so a key registered by one account is also
// taken for the others.
bool DemoDevices::hasPublicKey(const QString& publicKey) const
{
    return std::any_of(_devices.begin(), _devices.end(),
                       [&](const DemoDevice& device) { return device.publicKey == publicKey; });
}

DemoDevice DemoDevices::add(const QString& ownerId, const QString& name, const QString& platform,
                            const QString& publicKey)
{
    // The new device counts as seen now, in UTC, and starts without a connection record. Its id
    // has a random part, unlike the fixed ids of the seeded devices.
    _devices.append(DemoDevice{QStringLiteral("dev-") + QUuid::createUuid().toString(QUuid::WithoutBraces), ownerId,
                               name, platform, publicKey,
                               QDateTime::currentDateTimeUtc().toString(Qt::ISODate), {}});
    return _devices.last();
}

bool DemoDevices::remove(const QString& ownerId, const QString& deviceId)
{
    // Both the owner and the id must match, so another account's device is left alone and the
    // result is false. Live connections are stored elsewhere; the status route notices the loss by
    // checking ownership.
    return _devices.removeIf([&](const DemoDevice& device) {
        return device.ownerId == ownerId && device.id == deviceId;
    }) > 0;
}

} // namespace lumora::dev
