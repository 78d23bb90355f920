#pragma once

#include "core/utils/result.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace lumora {

// Secure-store access for the device identity and the WireGuard keys.
class SecureKeyStorage {
public:
    virtual ~SecureKeyStorage() = default;

    virtual QCoro::Task<Result<std::optional<QString>>> read(QString key) = 0;
    virtual QCoro::Task<Result<void>> write(QString key, QString value) = 0;
    // Deleting an absent key succeeds.
    virtual QCoro::Task<Result<void>> remove(QString key) = 0;
};

} // namespace lumora
