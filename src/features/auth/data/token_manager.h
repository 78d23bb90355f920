#pragma once

#include "core/utils/clock.h"
#include "core/utils/result.h"
#include "features/auth/data/user_dto.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace lumora {

class SecureStorage;

// The signed-in session in the secure store: both tokens, the last known user and the remember-me
// choice. Holds nothing in memory, so the refresh interceptor's writes to the same keys are seen at
// once. Store failures reach the caller, except in `hasValidSession`, which answers false.
class TokenManager {
public:
    // A token expiring within this margin counts as expired already.
    static constexpr std::chrono::seconds expiryMargin{30};

    TokenManager(SecureStorage& storage, Clock& clock);

    QCoro::Task<Result<void>> saveTokens(QString accessToken, QString refreshToken);
    QCoro::Task<Result<std::optional<QString>>> getAccessToken();
    QCoro::Task<Result<std::optional<QString>>> getRefreshToken();
    QCoro::Task<Result<void>> saveUser(UserDto user);
    // None when no user is stored or the stored text is not a user record.
    QCoro::Task<Result<std::optional<UserDto>>> getUser();
    QCoro::Task<Result<void>> setRememberMe(bool rememberMe);
    // True unless the stored value is exactly "false".
    QCoro::Task<Result<bool>> getRememberMe();
    QCoro::Task<bool> hasValidSession();
    // Removes every entry, even after one fails; the first failure is returned.
    QCoro::Task<Result<void>> clearAll();

private:
    SecureStorage& _storage;
    Clock& _clock;
};

} // namespace lumora
