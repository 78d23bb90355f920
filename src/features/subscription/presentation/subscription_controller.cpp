/*
 * Feeds the account screen from two sources, the signed-in user and the current subscription, and
 * passes on changes in either as one changed signal. Nothing is cached: each getter reads its
 * source afresh, and those about the plan go through subscription(), which gives nothing unless a
 * value is really there. The subscription source is observed when taken and released when replaced
 * or at the end. It is invalidated on request and when the application returns to the front.
 */
#include "features/subscription/presentation/subscription_controller.h"

#include "core/di/async_value.h"
#include "core/di/service_container.h"
#include "core/l10n/language_change_listener.h"
#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/subscription/presentation/plan_labels.h"

#include <QGuiApplication>

namespace lumora {

namespace {
QVariantMap row(const QString& label, const QString& value)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}
} // namespace

SubscriptionController::SubscriptionController(QObject* parent) : QObject(parent)
{
    // Labels such as those in details() and menuEntries() are translated when read, so a language
    // switch must make the view read them again.
    new LanguageChangeListener([this] { emit changed(); }, this);
    if (qGuiApp) {
        // The starting state is noted so that the first signal is compared with the real one;
        // otherwise it could pass for a return to the front.
        _applicationState = qGuiApp->applicationState();
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &SubscriptionController::applicationStateChanged);
    }
}

SubscriptionController::~SubscriptionController()
{
    // Letting go of the source may empty it; a screen going away tells its view nothing more.
    blockSignals(true);
    if (_subscription)
        _subscription->release();
}

void SubscriptionController::setServices(ServiceContainer* services)
{
    if (!services || services == _services)
        return;
    _services = services;
    emit dependenciesChanged();
    // Setting the account and then the subscription emits changed each time, so the view may read
    // while only some sources are in place; the getters therefore check for null.
    setAuth(&services->authNotifierProvider());
    setRouter(&services->appRouterProvider());
    setSubscription(&services->subscriptionProvider());
}

void SubscriptionController::setSubscription(AsyncValue* subscription)
{
    if (_subscription) {
        // The connection goes first, so that signals sent by the old source during its release do
        // not reach the view.
        disconnect(_subscription, nullptr, this, nullptr);
        _subscription->release();
    }
    _subscription = subscription;
    if (_subscription) {
        connect(_subscription, &AsyncValue::changed, this, &SubscriptionController::changed);
        _subscription->observe();
    }
    emit changed();
}

void SubscriptionController::setAuth(AuthNotifier* auth)
{
    if (_auth)
        disconnect(_auth, nullptr, this, nullptr);
    _auth = auth;
    if (_auth)
        connect(_auth, &AuthNotifier::stateChanged, this, &SubscriptionController::changed);
    emit changed();
}

void SubscriptionController::setRouter(AppRouter* router)
{
    _router = router;
}

void SubscriptionController::applicationStateChanged(Qt::ApplicationState state)
{
    // Back to the front, e.g. from the checkout page in the browser.
    const bool resumed = state == Qt::ApplicationActive && _applicationState != Qt::ApplicationActive;
    // Stored before the refresh and on every signal, so that only a step into the active state
    // counts: inactive to active refreshes once, active to active does nothing.
    _applicationState = state;
    if (resumed)
        refresh();
}

SubscriptionController::CardState SubscriptionController::cardState() const
{
    if (!_subscription || _subscription->status() == AsyncValue::Loading)
        return Loading;
    // A failed fetch also lands here and shows as no subscription; there is no separate error
    // state for the card.
    return subscription() ? Subscription : NoSubscription;
}

bool SubscriptionController::refreshing() const
{
    return _subscription && _subscription->refreshing();
}

QString SubscriptionController::userEmail() const
{
    return _auth && _auth->currentState().user ? _auth->currentState().user->email : QString();
}

QString SubscriptionController::userInitial() const
{
    // Without a user the avatar shows "U"; with one, "ana@…" gives "A".
    if (!_auth || !_auth->currentState().user)
        return QStringLiteral("U");
    // A signed-in user without an address shows an empty avatar.
    return userEmail().left(1).toUpper();
}

QString SubscriptionController::userRole() const
{
    return _auth && _auth->currentState().user ? _auth->currentState().user->role : QStringLiteral("user");
}

std::optional<SubscriptionDto> SubscriptionController::subscription() const
{
    if (!_subscription || _subscription->status() != AsyncValue::Data)
        return std::nullopt;
    const QVariant value = _subscription->value();
    // A source in the Data state may still hold no subscription. Without this check value() would
    // hand back a default-constructed one, and the card would show a plan with no name.
    if (!value.canConvert<SubscriptionDto>())
        return std::nullopt;
    return value.value<SubscriptionDto>();
}

bool SubscriptionController::active() const
{
    const auto current = subscription();
    return current && current->isActive();
}

QString SubscriptionController::planTitle() const
{
    const auto current = subscription();
    return current ? QStringLiteral("Plan ") + current->plan.name : QString();
}

QString SubscriptionController::statusText() const
{
    const auto current = subscription();
    if (!current)
        return {};
    // Only the active state has a translated text: "ACTIVE" shows as the translation of "Active",
    // while "past_due" is shown just as the backend sent it.
    return current->isActive() ? tr("Active") : current->status;
}

QVariantList SubscriptionController::details() const
{
    const auto current = subscription();
    if (!current)
        return {};
    // Refers into current, which stays alive until the rows have been built.
    const PlanDto& plan = current->plan;
    return {
        row(tr("Devices"), PlanLabels::maxDevices(plan.maxDevices)),
        row(tr("Speed"), PlanLabels::speed(plan.bandwidthLimitMbps)),
        row(tr("Data"), PlanLabels::dataCap(plan)),
        row(tr("Expires"), current->currentPeriodEnd),
    };
}

QVariantList SubscriptionController::menuEntries() const
{
    // The icon and route are plain Latin-1 identifiers and stay untranslated; the titles and
    // subtitles arrive already translated.
    const auto entry = [](const QString& title, const QString& subtitle, const char* icon, const char* route) {
        return QVariantMap{{QStringLiteral("title"), title},
                           {QStringLiteral("subtitle"), subtitle},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("route"), QString::fromLatin1(route)}};
    };
    return {
        entry(tr("Redeem voucher"), {}, "card_giftcard", "/redeem"),
        entry(tr("Devices"), {}, "devices", "/account/devices"),
        entry(tr("Data usage"), {}, "data_usage", "/account/bandwidth"),
        entry(tr("Manual payment"), tr("Zelle, Wise, cash, crypto"), "payments", "/account/manual-payment"),
    };
}

void SubscriptionController::refresh()
{
    // Returns no result: a new value reaches the view through the source's changed signal.
    if (_subscription)
        _subscription->invalidate();
}

void SubscriptionController::signOut()
{
    if (_auth)
        _tasks.start(logout(this, _auth));
}

QCoro::Task<> SubscriptionController::logout(QPointer<SubscriptionController> self, QPointer<AuthNotifier> auth)
{
    co_await auth->logout();
    // The controller may have gone during the sign-out, so it is tested before its router is read.
    // The outcome of the sign-out is not examined here.
    if (self && self->_router)
        self->_router->go(QStringLiteral("/auth/login"));
}

void SubscriptionController::open(const QString& route)
{
    if (_router)
        _router->push(route);
}

} // namespace lumora
