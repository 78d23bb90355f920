#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace lumora::dev {

struct DemoDevice {
    QString id;
    QString ownerId;
    QString name;
    QString platform;
    QString publicKey;
    QString lastSeenAt;
    // The current connection record, empty when the device has none.
    QJsonObject connection;

    QJsonObject toJson() const;
};

// The accounts' registered devices. A WireGuard public key belongs to one device only.
class DemoDevices {
public:
    DemoDevices();

    QList<DemoDevice> of(const QString& ownerId) const;
    bool hasPublicKey(const QString& publicKey) const;
    DemoDevice add(const QString& ownerId, const QString& name, const QString& platform, const QString& publicKey);
    // False when the owner has no device with this id.
    bool remove(const QString& ownerId, const QString& deviceId);

private:
    QList<DemoDevice> _devices;
};

} // namespace lumora::dev
