#pragma once

#include "core/platform/secure_storage.h"

#include <QMap>
#include <QSet>

namespace lumora::test {

// SecureStorage for tests: a map, answered on the next turn of the event loop like the real
// store. `failWith` makes every later call fail with that error; `refusedRemovals` makes only
// the removal of those keys fail (a keyring that refuses one delete).
class InMemorySecureStorage final : public SecureStorage {
public:
    QCoro::Task<Result<std::optional<QString>>> read(QString key) override;
    QCoro::Task<Result<void>> write(QString key, QString value) override;
    QCoro::Task<Result<void>> remove(QString key) override;

    QMap<QString, QString> entries;
    std::optional<AppError> failWith;
    QSet<QString> refusedRemovals;
};

} // namespace lumora::test
