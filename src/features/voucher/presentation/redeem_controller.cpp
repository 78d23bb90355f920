#include "features/voucher/presentation/redeem_controller.h"

#include "core/di/async_value.h"
#include "core/di/service_container.h"
#include "core/l10n/language_change_listener.h"
#include "core/router/app_router.h"
#include "features/auth/domain/auth_repository.h"
#include "features/voucher/domain/voucher_repository.h"
#include "features/voucher/presentation/voucher_code_formatter.h"
#include "features/voucher/presentation/voucher_validator.h"

namespace lumora {

RedeemController::RedeemController(QObject* parent) : QObject(parent)
{
    new LanguageChangeListener([this] { emit changed(); }, this);
}

void RedeemController::setServices(ServiceContainer* services)
{
    if (!services || services == _services)
        return;
    _services = services;
    setRepository(&services->voucherRepositoryProvider());
    setRouter(&services->appRouterProvider());
    emit dependenciesChanged();
}

void RedeemController::setInitialCode(const QString& code)
{
    _code = code.toUpper();
    emit changed();
}

QString RedeemController::durationText() const
{
    return tr("%1 days").arg(_durationDays);
}

QVariantMap RedeemController::edit(const QString& text, int cursor)
{
    const VoucherCodeFormatter::Edit formatted = VoucherCodeFormatter::format(text, cursor);
    // Announces only real changes, but the filtered text is returned either way, so the field can
    // drop a rejected character.
    if (formatted.text != _code) {
        _code = formatted.text;
        emit changed();
    }
    return {{QStringLiteral("text"), formatted.text}, {QStringLiteral("cursor"), formatted.cursor}};
}

void RedeemController::submit()
{
    // Enter and Space reach the field and the button under the overlay too.
    if (_loading)
        return;
    _codeError = VoucherValidator::validate(_code);
    emit changed();
    if (!_codeError.isEmpty() || !_repository)
        return;
    _loading = true;
    emit changed();
    _tasks.start(redeem(this, _repository, _code.trimmed()));
}

QCoro::Task<> RedeemController::redeem(QPointer<RedeemController> self, VoucherRepository* repository, QString code)
{
    const std::optional<Result<RedeemResponse>> resultAnswer = co_await self->_tasks.guard(repository->redeem(code));
    if (!resultAnswer)
        co_return; // the screen was closed meanwhile
    const auto& result = *resultAnswer;
    self->_loading = false;
    if (result.isSuccess()) {
        // What the voucher activated counts, whatever "redeemed" says.
        self->_redeemed = true;
        self->_planName = result.data().planName;
        self->_durationDays = result.data().durationDays;
        self->_activeUntil = result.data().activeUntil;
        // The account's plan and data cap changed: screens showing them fetch them again.
        if (self->_services) {
            self->_services->subscriptionProvider().invalidate();
            self->_services->bandwidthUsageProvider().invalidate();
        }
    }
    emit self->changed();
    if (result.isFailure())
        emit self->errorOccurred(self->failureText(result.error()));
}

QString RedeemController::failureText(const AppError& error) const
{
    // Refused for want of a session while nobody is signed in: no session expired, one is needed.
    const bool signedOut = _services && !_services->authRepositoryProvider().isAuthenticated();
    if (signedOut && error.code == QLatin1String("UNAUTHORIZED"))
        return tr("Sign in first to redeem this code.");
    return error.message;
}

void RedeemController::startBrowsing()
{
    if (_router)
        _router->go(QStringLiteral("/"));
}

void RedeemController::close()
{
    if (!_router)
        return;
    // Opened from a redeem link at start there is nothing below: leave for the start page.
    if (_router->canPop())
        _router->pop();
    else
        _router->go(QStringLiteral("/"));
}

} // namespace lumora
