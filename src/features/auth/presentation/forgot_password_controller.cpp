#include "features/auth/presentation/forgot_password_controller.h"

#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/auth_validators.h"

namespace lumora {

void ForgotPasswordController::submit()
{
    _emailError = AuthValidators::recoveryEmail(_email);
    emit changed();
    if (!_emailError.isEmpty() || !_auth || _sending)
        return;
    _sending = true;
    emit changed();
    _tasks.start(send(this, _email.trimmed()));
}

QCoro::Task<> ForgotPasswordController::send(QPointer<ForgotPasswordController> self, QString email)
{
    co_await self->_auth->forgotPassword(email);
    // The screen may be gone after the await, so no member is touched first.
    if (!self)
        co_return;
    self->_sending = false;
    self->_sent = true;
    emit self->changed();
}

void ForgotPasswordController::back()
{
    if (_router)
        _router->pop();
}

} // namespace lumora
