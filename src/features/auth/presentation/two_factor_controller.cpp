#include "features/auth/presentation/two_factor_controller.h"

#include "core/utils/task.h"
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
        spawn(runVerify(this, _auth, _code));
    }
    emit changed();
}

QCoro::Task<> TwoFactorController::runVerify(QPointer<TwoFactorController> self, QPointer<AuthNotifier> auth, QString code)
{
    co_await auth->verify2fa(code);
    if (!self || !auth)
        co_return;
    self->_verifying = false;
    const AuthState& state = auth->currentState();
    if (state.status == AuthStatus::authenticated) {
        emit self->closeRequested();
        co_return;
    }
    // Another try with the same sign-in: the field empties for it, the reason stays in view.
    self->_code.clear();
    self->_codeError = state.error ? state.error->message : QString();
    emit self->changed();
}

void TwoFactorController::reset()
{
    _verifying = false;
    _code.clear();
    _codeError.clear();
    emit changed();
}

} // namespace lumora
