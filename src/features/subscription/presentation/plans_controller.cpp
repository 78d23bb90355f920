/*
 * Follows a shared asynchronous plan list, turns it into card rows for the view and runs one
 * checkout at a time. Whatever alters the cards, be it the source, a replaced source or the
 * language, goes through the changed signal, which rebuilds the rows. The source is observed when
 * taken and released when replaced or when the controller dies.
 */
#include "features/subscription/presentation/plans_controller.h"

#include "core/di/async_value.h"
#include "core/di/service_container.h"
#include "core/l10n/language_change_listener.h"
#include "core/platform/url_opener.h"
#include "features/subscription/domain/subscription_repository.h"
#include "features/subscription/presentation/plan_labels.h"

namespace lumora {

PlansController::PlansController(QObject* parent) : QObject(parent)
{
    // Slots run in the order they were connected, so this first connection refreshes the rows
    // before listeners added later hear of the change.
    connect(this, &PlansController::changed, this, [this] { _plansRows.show(plans()); });
    // The card texts are made here and not in the view, so a language switch has to build them
    // again.
    new LanguageChangeListener([this] { emit changed(); }, this);
}

PlansController::~PlansController()
{
    // Letting go of the source may empty it; a screen going away tells its view nothing more.
    blockSignals(true);
    if (_plans)
        _plans->release();
}

void PlansController::setServices(ServiceContainer* services)
{
    if (!services || services == _services)
        return;
    _services = services;
    emit dependenciesChanged();
    setRepository(&services->subscriptionRepositoryProvider());
    setUrlOpener(&services->urlOpener());
    // The plans come last: setPlans emits changed, and by then the repository and the opener that
    // a press on a card needs are in place.
    setPlans(&services->plansProvider());
}

void PlansController::setPlans(AsyncValue* plans)
{
    if (_plans) {
        // Disconnected before the release, so that nothing the old source signals while being let
        // go reaches this screen.
        disconnect(_plans, nullptr, this, nullptr);
        _plans->release();
    }
    _plans = plans;
    if (_plans) {
        connect(_plans, &AsyncValue::changed, this, &PlansController::changed);
        _plans->observe();
    }
    emit changed();
}

PlansController::State PlansController::state() const
{
    if (!_plans || _plans->status() == AsyncValue::Loading)
        return Loading;
    return _plans->status() == AsyncValue::Error ? Error : Data;
}

QString PlansController::errorText() const
{
    if (!_plans || !_plans->error())
        return {};
    return QStringLiteral("Error: ") + _plans->error()->toString();
}

QList<PlanDto> PlansController::planList() const
{
    if (!_plans || _plans->status() != AsyncValue::Data)
        return {};
    return _plans->value().value<QList<PlanDto>>();
}

QVariantList PlansController::plans() const
{
    QVariantList cards;
    for (const PlanDto& plan : planList()) {
        cards << QVariantMap{{QStringLiteral("id"), plan.id},
                             {QStringLiteral("name"), plan.name},
                             {QStringLiteral("price"), PlanLabels::monthlyPrice(plan.priceMonthly)},
                             {QStringLiteral("popular"), plan.isPopular()},
                             {QStringLiteral("lines"), PlanLabels::featureLines(plan)}};
    }
    return cards;
}

void PlansController::select(const QString& planId)
{
    if (!_repository || _checkingOut)
        return;
    _checkingOut = true;
    // The flag is set before the start, since the coroutine may run at once and clear it again.
    _tasks.start(checkout(this, _repository, _urlOpener, planId));
}

QCoro::Task<> PlansController::checkout(QPointer<PlansController> self, SubscriptionRepository* repository,
                                        UrlOpener* urlOpener, QString planId)
{
    // An empty answer means the controller has gone, so self must not be used until that is ruled
    // out.
    const std::optional<Result<CheckoutResponse>> resultAnswer = co_await self->_tasks.guard(repository->checkout(planId, QStringLiteral("monthly")));
    if (!resultAnswer)
        co_return; // the card went away meanwhile
    const auto& result = *resultAnswer;
    // Cleared before either outcome is handled, so a failed checkout can be tried again, even from
    // a slot of errorOccurred.
    self->_checkingOut = false;
    if (result.isFailure()) {
        emit self->errorOccurred(result.error().message);
        co_return;
    }
    // The address comes from the backend: only a web page is opened, never a local program or
    // file. Anything else is dropped silently, like an address the platform cannot open.
    if (urlOpener)
        urlOpener->openWebAddress(result.data().checkoutUrl);
}

} // namespace lumora
