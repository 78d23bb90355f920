#include "features/auth/presentation/auth_notifier.h"

#include "core/platform/device_identity_manager.h"
#include "features/auth/domain/auth_repository.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

namespace lumora {

Q_LOGGING_CATEGORY(lcAuth, "lumora.auth")

namespace {
// Must equal the code AuthRepositoryImpl::login fails with; otherwise the request for a code would
// be shown as an ordinary error.
const QString requires2faCode = QStringLiteral("REQUIRES_2FA");
} // namespace

AuthNotifier::AuthNotifier(AuthRepository& repository, DeviceIdentityManager* identity, QObject* parent)
    : QObject(parent), _repository(repository), _identity(identity)
{
    _tasks.start(checkSession());
}

void AuthNotifier::setState(AuthState state)
{
    // Stored before the signal, so a slot that calls currentState() sees the new state.
    _state = std::move(state);
    emit stateChanged(_state);
}

AuthState AuthNotifier::signedIn(const UserDto& user) const
{
    // Built from scratch rather than with copyWith, which drops the error, the two-factor flag and
    // the temporary token of earlier attempts.
    return AuthState{.status = AuthStatus::authenticated, .user = user};
}

QCoro::Task<> AuthNotifier::checkSession()
{
    const std::optional<bool> restored = co_await _tasks.guard(_repository.restoreSession());
    if (!restored)
        co_return;
    const auto user = _repository.currentUser();
    if (*restored && user)
        setState(signedIn(*user));
    else
        setState(AuthState{.status = AuthStatus::unauthenticated});
}

QCoro::Task<> AuthNotifier::login(QString email, QString password, bool rememberMe)
{
    setState(_state.copyWith({.status = AuthStatus::loading, .requires2fa = false}));
    const auto answered = co_await _tasks.guard(_repository.login(email, password, rememberMe));
    if (!answered)
        co_return;
    const auto& result = *answered;
    if (result.isSuccess()) {
        setState(signedIn(result.data().user));
    } else if (result.error().code == requires2faCode) {
        std::optional<QString> tempToken;
        const auto& details = result.error().details;
        if (details && details->is_object() && details->contains("temp_token") && (*details)["temp_token"].is_string())
            tempToken = QString::fromStdString((*details)["temp_token"].get<std::string>());
        setState(_state.copyWith({.status = AuthStatus::unauthenticated, .requires2fa = true, .tempToken = tempToken}));
    } else {
        setState(_state.copyWith({.status = AuthStatus::unauthenticated, .error = result.error()}));
    }
}

QCoro::Task<> AuthNotifier::verify2fa(QString code)
{
    if (!_state.tempToken)
        co_return;
    const QString tempToken = *_state.tempToken;
    setState(_state.copyWith({.status = AuthStatus::loading}));
    const auto result = co_await _tasks.guard(_repository.verify2fa(code, tempToken));
    if (!result)
        co_return;
    if (result->isSuccess())
        setState(signedIn(result->data().user));
    else
        setState(_state.copyWith({.status = AuthStatus::unauthenticated, .error = result->error()}));
}

void AuthNotifier::endExpiredSession()
{
    if (_state.status == AuthStatus::authenticated)
        _tasks.start(forgetExpiredSession());
}

// The device keeps its identity: the same user usually signs in again. The connection ends after
// the session, which can no longer tell the backend anyway.
QCoro::Task<> AuthNotifier::forgetExpiredSession()
{
    QPointer<AuthNotifier> self(this);
    // Started before the state changes: the repository's in-memory session, which the route guard
    // reads, ends at once; the store is cleared meanwhile.
    QCoro::Task<Result<void>> cleared = _repository.clearSession();
    setState(AuthState{.status = AuthStatus::unauthenticated});
    emit sessionExpired(QStringLiteral("Sesión expirada. Inicia sesión de nuevo."));
    const Result<void> result = co_await std::move(cleared);
    if (!self)
        co_return;
    if (result.isFailure())
        qCWarning(lcAuth) << "an ended session left entries in the secure store:" << result.error().toString();
    if (_beforeSignOut)
        co_await _beforeSignOut();
}

QCoro::Task<Result<RegisterResponse>> AuthNotifier::registerAccount(QString email, QString password,
                                                                    std::optional<QString> referralCode)
{
    QPointer<AuthNotifier> self(this);
    setState(_state.copyWith({.status = AuthStatus::loading}));
    auto result = co_await _repository.registerAccount(email, password, referralCode);
    if (self) {
        setState(_state.copyWith({.status = AuthStatus::unauthenticated}));
        if (result.isSuccess())
            emit accountRegistered(email);
    }
    co_return result;
}

QCoro::Task<Result<ForgotPasswordResponse>> AuthNotifier::forgotPassword(QString email)
{
    // Leaves the observable state alone, and needs no QPointer because no member is used after the
    // await.
    co_return co_await _repository.forgotPassword(email);
}

QCoro::Task<> AuthNotifier::logout()
{
    QPointer<AuthNotifier> self(this);
    if (_beforeSignOut) {
        co_await _beforeSignOut();
        if (!self)
            co_return;
    }
    const Result<void> tokens = co_await _repository.logout();
    // Starts as success, so having no identity manager counts as nothing left behind. The reset is
    // attempted even when clearing the tokens failed.
    Result<void> identity = Success();
    if (self && _identity)
        identity = co_await _identity->resetDeviceIdentity();
    if (!self)
        co_return;
    // Signed out in memory whatever the store did; the user must know when something stayed.
    setState(AuthState{.status = AuthStatus::unauthenticated});
    if (tokens.isSuccess() && identity.isSuccess())
        co_return;
    if (tokens.isFailure())
        qCWarning(lcAuth) << "sign-out left session entries in the secure store:" << tokens.error().toString();
    if (identity.isFailure())
        qCWarning(lcAuth) << "sign-out left device keys in the secure store:" << identity.error().toString();
    // Emitted once even if both parts failed; the log lines above tell them apart.
    emit signOutIncomplete(QCoreApplication::translate(
        "AuthNotifier", "Signed out, but some sign-in data could not be removed from this device."));
}

} // namespace lumora
