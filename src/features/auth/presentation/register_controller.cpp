#include "features/auth/presentation/register_controller.h"

#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/auth_validators.h"

namespace lumora {

void RegisterController::togglePasswordHidden()
{
    _passwordHidden = !_passwordHidden;
    emit changed();
}

bool RegisterController::validate()
{
    _emailError = AuthValidators::email(_email, false);
    _passwordError = AuthValidators::newPassword(_password);
    _confirmationError = AuthValidators::confirmation(_confirmation, _password);
    emit changed();
    return _emailError.isEmpty() && _passwordError.isEmpty() && _confirmationError.isEmpty();
}

void RegisterController::submit()
{
    if (!_auth || _busy || !validate())
        return;
    _busy = true;
    emit changed();
    const QString code = _referralCode.trimmed();
    _tasks.start(registerAccount(this, _email.trimmed(), _password,
                          _referralCode.isEmpty() ? std::nullopt : std::optional<QString>(code)));
}

QCoro::Task<> RegisterController::registerAccount(QPointer<RegisterController> self, QString email, QString password,
                                                  std::optional<QString> referralCode)
{
    const auto resultAnswer = co_await self->_tasks.guard(self->_auth->registerAccount(email, password, referralCode));
    if (!resultAnswer)
        co_return; // the screen was closed meanwhile
    const auto& result = *resultAnswer;
    self->_busy = false;
    emit self->changed();
    if (result.isFailure()) {
        emit self->failed(result.error().message);
        co_return;
    }
    emit self->succeeded(QCoreApplication::translate("RegisterScreen", "Account created. Check your email to verify it."));
    self->back();
}

void RegisterController::back()
{
    if (_router)
        _router->pop();
}

} // namespace lumora
