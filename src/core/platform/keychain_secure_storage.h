#pragma once

#include "core/platform/secure_storage.h"

namespace lumora {

// SecureStorage over the platform keychain (Secret Service on Linux, Keychain on macOS).
// Never falls back to a plain-text file.
class KeychainSecureStorage final : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("LumoraVPN"));

    QCoro::Task<Result<std::optional<QString>>> read(QString key) override;
    QCoro::Task<Result<void>> write(QString key, QString value) override;
    QCoro::Task<Result<void>> remove(QString key) override;

private:
    QString _service;
};

} // namespace lumora
