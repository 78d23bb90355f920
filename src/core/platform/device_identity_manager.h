#pragma once

#include "core/platform/device_identity.h"
#include "core/utils/result.h"

#include <QCoroTask>

namespace lumora {

class DeviceRepository;
class SecureKeyStorage;

// Makes sure this installation has a WireGuard key pair and a backend device id before a
// connection is requested. Every call reads the store; nothing is cached.
class DeviceIdentityManager {
public:
    DeviceIdentityManager(SecureKeyStorage& keys, DeviceRepository& devices);

    QCoro::Task<Result<DeviceIdentity>> ensureIdentity(QString deviceName, QString platform);
    // Forgets the device id only; the next ensureIdentity registers the same key again.
    QCoro::Task<Result<void>> clearDeviceRegistration();
    // Forgets the device id and both keys (sign-out), trying each even after one fails.
    QCoro::Task<Result<void>> resetDeviceIdentity();

private:
    QCoro::Task<Result<QString>> generateKeys();
    QCoro::Task<Result<std::optional<QString>>> readNonEmpty(QString key);

    SecureKeyStorage& _keys;
    DeviceRepository& _devices;
};

} // namespace lumora
