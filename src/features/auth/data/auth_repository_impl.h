/*
 * Declares the repository whose coroutines do the backend and store work while two plain getters
 * answer from memory. Nobody is signed in after construction; login, verify2fa or restoreSession
 * has to succeed first.
 */
#pragma once

#include "features/auth/domain/auth_repository.h"

#include <memory>

namespace lumora {

class ApiClient;
class TokenManager;

// AuthRepository over ApiClient, keeping the session through its own TokenManager. Holds the
// synchronous authenticated flag and current user that the route guard and the connection
// manager test.
class AuthRepositoryImpl final : public AuthRepository {
public:
    AuthRepositoryImpl(ApiClient& api, std::unique_ptr<TokenManager> tokens);
    ~AuthRepositoryImpl() override;

    QCoro::Task<Result<AuthResponse>> login(QString email, QString password, bool rememberMe) override;
    QCoro::Task<Result<AuthResponse>> verify2fa(QString code, QString tempToken) override;
    QCoro::Task<Result<RegisterResponse>> registerAccount(QString email, QString password,
                                                          std::optional<QString> referralCode) override;
    QCoro::Task<Result<ForgotPasswordResponse>> forgotPassword(QString email) override;
    QCoro::Task<Result<AuthResponse>> refreshToken() override;
    QCoro::Task<bool> restoreSession() override;
    QCoro::Task<Result<void>> clearSession() override;
    QCoro::Task<Result<void>> logout() override;

    bool isAuthenticated() const override { return _authenticated; }
    std::optional<UserDto> currentUser() const override { return _currentUser; }

private:
    QCoro::Task<Result<void>> completeSignIn(const AuthResponse& response);
    QCoro::Task<bool> takeUpStoredUser();

    // Held by reference, so the client must outlive this object.
    ApiClient& _api;
    std::unique_ptr<TokenManager> _tokens;
    // Set and cleared together with _authenticated, with no suspension between the two, so the
    // getters do not contradict each other.
    std::optional<UserDto> _currentUser;
    bool _authenticated = false;
    // The choice from the latest login call, read by completeSignIn; true until login has been
    // called.
    bool _rememberMe = true;
};

} // namespace lumora
