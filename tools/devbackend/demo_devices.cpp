#include "demo_devices.h"

#include <QDateTime>
#include <QUuid>

namespace lumora::dev {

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
}

QList<DemoDevice> DemoDevices::of(const QString& ownerId) const
{
    QList<DemoDevice> owned;
    for (const DemoDevice& device : _devices) {
        if (device.ownerId == ownerId)
            owned.append(device);
    }
    return owned;
}

bool DemoDevices::hasPublicKey(const QString& publicKey) const
{
    return std::any_of(_devices.begin(), _devices.end(),
                       [&](const DemoDevice& device) { return device.publicKey == publicKey; });
}

DemoDevice DemoDevices::add(const QString& ownerId, const QString& name, const QString& platform,
                            const QString& publicKey)
{
    _devices.append(DemoDevice{QStringLiteral("dev-") + QUuid::createUuid().toString(QUuid::WithoutBraces), ownerId,
                               name, platform, publicKey,
                               QDateTime::currentDateTimeUtc().toString(Qt::ISODate), {}});
    return _devices.last();
}

bool DemoDevices::remove(const QString& ownerId, const QString& deviceId)
{
    return _devices.removeIf([&](const DemoDevice& device) {
        return device.ownerId == ownerId && device.id == deviceId;
    }) > 0;
}

} // namespace lumora::dev
