/*
 * One public flag holds the whole session state: restoreSession and isAuthenticated report it,
 * logout clears it, and a test can write it directly to start signed out. The sign-in,
 * registration, password and refresh calls fail at once with one shared UNSUPPORTED error, so none
 * of them turns the flag back on.
 */
#pragma once

#include "features/auth/domain/auth_repository.h"

namespace lumora::test {

// An account repository that only answers whether a session exists; the connection tests need
// nothing else of it.
class SignedInAuthRepository final : public AuthRepository {
public:
    bool authenticated = true;

    QCoro::Task<Result<AuthResponse>> login(QString, QString, bool) override { co_return Failure{unsupported()}; }
    QCoro::Task<Result<AuthResponse>> verify2fa(QString, QString) override { co_return Failure{unsupported()}; }
    QCoro::Task<Result<RegisterResponse>> registerAccount(QString, QString, std::optional<QString>) override
    {
        co_return Failure{unsupported()};
    }
    QCoro::Task<Result<ForgotPasswordResponse>> forgotPassword(QString) override { co_return Failure{unsupported()}; }
    QCoro::Task<Result<AuthResponse>> refreshToken() override { co_return Failure{unsupported()}; }
    QCoro::Task<bool> restoreSession() override { co_return authenticated; }
    // Succeeds without touching the flag, so isAuthenticated keeps its answer; logout is the call
    // that ends the session.
    QCoro::Task<Result<void>> clearSession() override { co_return Success(); }
    QCoro::Task<Result<void>> logout() override
    {
        authenticated = false;
        co_return Success();
    }
    bool isAuthenticated() const override { return authenticated; }
    std::optional<UserDto> currentUser() const override { return std::nullopt; }

private:
    static AppError unsupported() { return AppError{QStringLiteral("UNSUPPORTED"), QStringLiteral("unsupported"), {}}; }
};

} // namespace lumora::test
