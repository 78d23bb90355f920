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
    _codeError = AuthValidators::twoFactorCode(_code);
    emit changed();
    if (!_codeError.isEmpty())
        return;
    QPointer<AuthNotifier> auth = _auth;
    const QString code = _code;
    emit closeRequested();
    if (auth)
        auth->startVerify2fa(code);
}

void TwoFactorController::reset()
{
    _code.clear();
    _codeError.clear();
    emit changed();
}

} // namespace lumora
