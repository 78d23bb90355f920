#pragma once

#include "core/utils/result.h"
#include "features/auth/data/auth_response.h"
#include "features/auth/data/forgot_password_response.h"
#include "features/auth/data/register_response.h"
#include "features/auth/data/user_dto.h"

#include <QCoroTask>

#include <optional>

namespace lumora {

// Account operations against the backend plus the locally kept session.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;

    // Fails with "REQUIRES_2FA" (details {"temp_token"}) when the account asks for a code.
    virtual QCoro::Task<Result<AuthResponse>> login(QString email, QString password, bool rememberMe) = 0;
    virtual QCoro::Task<Result<AuthResponse>> verify2fa(QString code, QString tempToken) = 0;
    // "register" is a C++ keyword.
    virtual QCoro::Task<Result<RegisterResponse>> registerAccount(QString email, QString password,
                                                                  std::optional<QString> referralCode) = 0;
    virtual QCoro::Task<Result<ForgotPasswordResponse>> forgotPassword(QString email) = 0;
    virtual QCoro::Task<Result<AuthResponse>> refreshToken() = 0;
    // Whether a stored session was taken up; never fails.
    virtual QCoro::Task<bool> restoreSession() = 0;
    virtual QCoro::Task<Result<void>> clearSession() = 0;
    // Local sign-out; the backend is not told.
    virtual QCoro::Task<Result<void>> logout() = 0;

    virtual bool isAuthenticated() const = 0;
    virtual std::optional<UserDto> currentUser() const = 0;
};

} // namespace lumora
