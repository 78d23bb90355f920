#include "core/platform/device_identity_manager.h"

#include "core/platform/secure_key_storage.h"
#include "core/platform/x25519_key_generator.h"
#include "features/devices/domain/device_repository.h"

namespace lumora {

namespace {
const QString privateKeyEntry = QStringLiteral("wg_private_key");
const QString publicKeyEntry = QStringLiteral("wg_public_key");
const QString deviceIdEntry = QStringLiteral("device_id");
} // namespace

DeviceIdentityManager::DeviceIdentityManager(SecureKeyStorage& keys, DeviceRepository& devices)
    : _keys(keys), _devices(devices)
{
}

// Stores a new pair (private key first) and answers its public key.
QCoro::Task<Result<QString>> DeviceIdentityManager::generateKeys()
{
    const auto pair = X25519KeyGenerator::generate();
    if (pair.isFailure())
        co_return Failure{pair.error()};
    if (auto written = co_await _keys.write(privateKeyEntry, pair.data().privateKey); written.isFailure())
        co_return Failure{written.error()};
    if (auto written = co_await _keys.write(publicKeyEntry, pair.data().publicKey); written.isFailure())
        co_return Failure{written.error()};
    co_return Success(pair.data().publicKey);
}

// An empty entry counts as absent.
QCoro::Task<Result<std::optional<QString>>> DeviceIdentityManager::readNonEmpty(QString key)
{
    auto value = co_await _keys.read(key);
    if (value.isSuccess() && value.data() && value.data()->isEmpty())
        co_return Success<std::optional<QString>>(std::nullopt);
    co_return value;
}

QCoro::Task<Result<DeviceIdentity>> DeviceIdentityManager::ensureIdentity(QString deviceName, QString platform)
{
    // 1. A usable key pair, generated when either half is missing.
    auto storedPublic = co_await readNonEmpty(publicKeyEntry);
    if (storedPublic.isFailure())
        co_return Failure{storedPublic.error()};
    auto storedPrivate = co_await readNonEmpty(privateKeyEntry);
    if (storedPrivate.isFailure())
        co_return Failure{storedPrivate.error()};
    QString publicKey;
    if (storedPublic.data() && storedPrivate.data()) {
        publicKey = *storedPublic.data();
    } else {
        auto generated = co_await generateKeys();
        if (generated.isFailure())
            co_return Failure{generated.error()};
        publicKey = generated.data();
    }

    // 2. A stored id is trusted as it is.
    auto storedId = co_await readNonEmpty(deviceIdEntry);
    if (storedId.isFailure())
        co_return Failure{storedId.error()};
    if (storedId.data())
        co_return Success(DeviceIdentity{*storedId.data(), publicKey});

    // 3-4. Register; a key the backend already knows gets one fresh pair and one more try.
    auto registered = co_await _devices.registerDevice(deviceName, platform, publicKey);
    if (registered.isFailure() && registered.error().code == QLatin1String("PUBLIC_KEY_EXISTS")) {
        auto generated = co_await generateKeys();
        if (generated.isFailure())
            co_return Failure{generated.error()};
        publicKey = generated.data();
        registered = co_await _devices.registerDevice(deviceName, platform, publicKey);
    }

    // 5-6. Keep the id the backend issued.
    if (registered.isFailure())
        co_return Failure{registered.error()};
    const QString deviceId = registered.data().id;
    if (auto written = co_await _keys.write(deviceIdEntry, deviceId); written.isFailure())
        co_return Failure{written.error()};
    co_return Success(DeviceIdentity{deviceId, publicKey});
}

QCoro::Task<Result<void>> DeviceIdentityManager::clearDeviceRegistration()
{
    co_return co_await _keys.remove(deviceIdEntry);
}

QCoro::Task<Result<void>> DeviceIdentityManager::resetDeviceIdentity()
{
    // Every entry is tried: the private key must not stay because the id could not be removed.
    Result<void> outcome = Success();
    for (const QString& entry : {deviceIdEntry, publicKeyEntry, privateKeyEntry}) {
        if (auto removed = co_await _keys.remove(entry); removed.isFailure() && outcome.isSuccess())
            outcome = removed;
    }
    co_return outcome;
}

} // namespace lumora
