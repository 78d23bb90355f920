#include "features/auth/presentation/two_factor_controller.h"

#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/auth_validators.h"

#include <algorithm>

namespace lumora {

void TwoFactorController::setCode(const QString& code)
{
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
    if (_codeError.isEmpty() && _auth) {
        _verifying = true;
        _tasks.start(runVerify(_tasks.token(), _auth, _code));
    }
    emit changed();
}

QCoro::Task<> TwoFactorController::runVerify(CancelToken cancel, QPointer<AuthNotifier> auth, QString code)
{
    // The sign-in's own work runs on under the notifier; this dialog stops waiting when it goes.
    const bool answered = co_await unlessCancelled(cancel, auth->verify2fa(code));
    if (!answered || !auth)
        co_return;
    _verifying = false;
    const AuthState& state = auth->currentState();
    if (state.status == AuthStatus::authenticated) {
        emit closeRequested();
        co_return;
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
