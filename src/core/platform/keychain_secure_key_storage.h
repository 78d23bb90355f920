#pragma once

#include "core/platform/secure_key_storage.h"

namespace lumora {

class SecureStorage;

// SecureKeyStorage over the shared credential store, every key prefixed with "lumora_" so the
// device entries never meet the session entries.
class KeychainSecureKeyStorage final : public SecureKeyStorage {
public:
    explicit KeychainSecureKeyStorage(SecureStorage& storage);

    QCoro::Task<Result<std::optional<QString>>> read(QString key) override;
    QCoro::Task<Result<void>> write(QString key, QString value) override;
    QCoro::Task<Result<void>> remove(QString key) override;

private:
    static QString prefixed(const QString& key);

    SecureStorage& _storage;
};

} // namespace lumora
