#include "features/auth/presentation/two_factor_controller.h"

#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/auth_validators.h"

#include <algorithm>

namespace lumora {

void TwoFactorController::setCode(const QString& code)
{
    // An empty text passes, so the field can be cleared. The explicit range refuses digits of
    // other scripts.
    const bool digitsOnly = std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digitsOnly && code.size() <= 6)
        _code = code;
    emit changed(); // also when refused, so a bound field snaps back
}

void TwoFactorController::verify()
{
    if (_verifying)
        return;
    _codeError = AuthValidators::twoFactorCode(_code);
    if (_codeError.isEmpty() && _auth && _auth->currentState().tempToken) {
        _verifying = true;
        // Owned by the notifier: the dialog may go before the answer comes.
        _auth->startVerify2fa(_code);
    }
    emit changed();
}

void TwoFactorController::follow()
{
    QObject::disconnect(_following);
    if (_auth)
        _following = connect(_auth, &AuthNotifier::stateChanged, this, &TwoFactorController::onAuthState);
}

void TwoFactorController::onAuthState(const AuthState& state)
{
    if (!_verifying || state.status == AuthStatus::loading)
        return;
    _verifying = false;
    if (state.status == AuthStatus::authenticated) {
        emit closeRequested();
        return;
    }
    // Another try with the same sign-in: the field empties for it, the reason stays in view.
    _code.clear();
    _codeError = state.error ? state.error->message : QString();
    emit changed();
}

void TwoFactorController::reset()
{
    _verifying = false;
    _code.clear();
    _codeError.clear();
    emit changed();
}

} // namespace lumora
