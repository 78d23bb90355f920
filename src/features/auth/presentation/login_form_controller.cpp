/*
 * Keeps the sign-in form's toggles and runs its submit. Both rules run every time, even if the
 * first fails, so the two messages appear or clear together; `changed` goes out before the verdict
 * to show them.
 */
#include "features/auth/presentation/login_form_controller.h"

#include "features/auth/presentation/auth_validators.h"

namespace lumora {

void LoginFormController::togglePasswordHidden()
{
    _passwordHidden = !_passwordHidden;
    emit changed();
}

void LoginFormController::toggleRememberMe()
{
    _rememberMe = !_rememberMe;
    emit changed();
}

bool LoginFormController::submit()
{
    _emailError = AuthValidators::email(_email, true);
    _passwordError = AuthValidators::signInPassword(_password);
    emit changed();
    if (!_emailError.isEmpty() || !_passwordError.isEmpty())
        return false;
    emit submitted(_email.trimmed(), _password, _rememberMe);
    return true;
}

} // namespace lumora
