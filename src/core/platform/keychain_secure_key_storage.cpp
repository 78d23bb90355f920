/*
 * Forwards reads, writes and removals to the shared storage under a prefixed key and passes its
 * results back unchanged.
 */
#include "core/platform/keychain_secure_key_storage.h"

#include "core/platform/secure_storage.h"

namespace lumora {

KeychainSecureKeyStorage::KeychainSecureKeyStorage(SecureStorage& storage) : _storage(storage) {}

// "device_id" becomes "lumora_device_id". Changing the prefix would leave entries already stored
// under the old one unreachable.
QString KeychainSecureKeyStorage::prefixed(const QString& key)
{
    return QStringLiteral("lumora_") + key;
}

QCoro::Task<Result<std::optional<QString>>> KeychainSecureKeyStorage::read(QString key)
{
    co_return co_await _storage.read(prefixed(key));
}

QCoro::Task<Result<void>> KeychainSecureKeyStorage::write(QString key, QString value)
{
    co_return co_await _storage.write(prefixed(key), std::move(value));
}

QCoro::Task<Result<void>> KeychainSecureKeyStorage::remove(QString key)
{
    co_return co_await _storage.remove(prefixed(key));
}

} // namespace lumora
