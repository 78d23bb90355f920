#include "features/auth/presentation/login_screen_controller.h"

#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"

namespace lumora {

LoginScreenController::Reaction LoginScreenController::react(const std::optional<AuthState>& previous,
                                                             const AuthState& next)
{
    Reaction reaction;
    reaction.goHome = next.status == AuthStatus::authenticated;
    // Only the step from false to true opens the dialog: a second state with `requires2fa` still
    // set does not open it again.
    reaction.openTwoFactor = next.requires2fa && (!previous || !previous->requires2fa);
    // An error is reported when it first appears or differs from the one before, so an unrelated
    // change that carries it along stays silent.
    if (next.error && (!previous || previous->error != next.error))
        reaction.errorMessage = next.error->message;
    return reaction;
}

void LoginScreenController::setAuth(AuthNotifier* auth)
{
    if (auth == _auth)
        return;
    if (_auth)
        disconnect(_auth, nullptr, this, nullptr);
    _auth = auth;
    _previous.reset();
    if (_auth) {
        // Starting from the current state keeps an error that was already there from being
        // reported as new.
        _previous = _auth->currentState();
        connect(_auth, &AuthNotifier::stateChanged, this, &LoginScreenController::follow);
    }
    emit authChanged();
    emit loadingChanged();
}

bool LoginScreenController::loading() const
{
    return _auth && _auth->currentState().status == AuthStatus::loading;
}

void LoginScreenController::follow(const AuthState& next)
{
    const Reaction reaction = react(_previous, next);
    // Stored before the signals, so a state change set off by one of their handlers is compared
    // with this state.
    _previous = next;
    emit loadingChanged();
    if (reaction.openTwoFactor)
        emit twoFactorRequested();
    if (!reaction.errorMessage.isEmpty())
        emit errorOccurred(reaction.errorMessage);
    // Last: leaving the sign-in screen may end this controller.
    if (reaction.goHome && _router)
        _router->go(QStringLiteral("/"));
}

void LoginScreenController::login(const QString& email, const QString& password, bool rememberMe)
{
    // Enter in the password field still reaches the form under the overlay.
    if (_auth && !loading())
        _auth->startLogin(email, password, rememberMe);
}

void LoginScreenController::openForgotPassword()
{
    if (_router)
        _router->push(QStringLiteral("/auth/forgot-password"));
}

void LoginScreenController::openRegister()
{
    if (_router)
        _router->push(QStringLiteral("/auth/register"));
}

void LoginScreenController::openRedeem()
{
    if (_router)
        _router->push(QStringLiteral("/redeem"));
}

} // namespace lumora
