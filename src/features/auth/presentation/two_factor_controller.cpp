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
        _tasks.start(runVerify(_code));
    }
    emit changed();
}

QCoro::Task<> TwoFactorController::runVerify(QString code)
{
    if (!co_await _tasks.guard(_auth->verify2fa(code)))
        co_return; // the dialog went meanwhile
    _verifying = false;
    if (_auth && _auth->currentState().status == AuthStatus::authenticated) {
        emit closeRequested();
        co_return;
    }
    // Another try with the same sign-in: the field empties for it, the reason stays in view.
    _code.clear();
    _codeError = _auth && _auth->currentState().error ? _auth->currentState().error->message : QString();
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
