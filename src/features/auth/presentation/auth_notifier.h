#pragma once

#include "core/utils/result.h"
#include "features/auth/data/forgot_password_response.h"
#include "features/auth/data/register_response.h"
#include "features/auth/presentation/auth_state.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace lumora {

class AuthRepository;
class DeviceIdentityManager;

// The program's observable sign-in state. Views and the tray read currentState() and follow
// stateChanged; the operations never fail towards the caller except through the two Results.
class AuthNotifier final : public QObject {
    Q_OBJECT
public:
    // Starts the stored-session check in the background. `identity` may be null.
    AuthNotifier(AuthRepository& repository, DeviceIdentityManager* identity, QObject* parent = nullptr);

    const AuthState& currentState() const { return _state; }

    QCoro::Task<> login(QString email, QString password, bool rememberMe);
    // Does nothing unless a two-factor sign-in is pending.
    QCoro::Task<> verify2fa(QString code);
    // The same, owned by this notifier: a screen that asks may close before the answer.
    void startLogin(QString email, QString password, bool rememberMe)
    {
        _tasks.start(login(std::move(email), std::move(password), rememberMe));
    }
    void startVerify2fa(QString code) { _tasks.start(verify2fa(std::move(code))); }
    // "register" is a C++ keyword.
    QCoro::Task<Result<RegisterResponse>> registerAccount(QString email, QString password,
                                                          std::optional<QString> referralCode);
    QCoro::Task<Result<ForgotPasswordResponse>> forgotPassword(QString email);
    // Always ends signed out; signOutIncomplete follows when the secure store kept something.
    QCoro::Task<> logout();
    // Runs first on every sign-out, while the session can still reach the backend (the
    // connection is ended there).
    void setBeforeSignOut(std::function<QCoro::Task<>()> step) { _beforeSignOut = std::move(step); }
    // The backend refused to renew the session: signed out at once, in memory as in the store,
    // and sessionExpired says so once. Nothing happens unless signed in.
    void endExpiredSession();

signals:
    void stateChanged(const lumora::AuthState& state);
    // The session or the device keys could not all be removed; `message` is for an error snack bar.
    void signOutIncomplete(const QString& message);
    // A new account was created (not signed in): the sign-in form offers its address.
    void accountRegistered(const QString& email);
    // A signed-in session ended without the user asking; `message` is for an error snack bar.
    void sessionExpired(const QString& message);

private:
    QCoro::Task<> checkSession();
    QCoro::Task<> forgetExpiredSession();
    void setState(AuthState state);
    AuthState signedIn(const UserDto& user) const;

    AuthRepository& _repository;
    DeviceIdentityManager* _identity;
    std::function<QCoro::Task<>()> _beforeSignOut;
    AuthState _state;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
