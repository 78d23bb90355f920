/*
 * Keeps a fixed plan catalogue, one subscription per account and the checkout sessions, all in
 * memory. A session goes from openCheckout() to completeCheckout(), which hands its plan to
 * activate(), the step that writes subscriptions once the constructor has seeded them. Replies are
 * built on demand: currentJson() finds the account's record and subscriptionJson() embeds the full
 * plan object, so a subscription stores just the plan id.
 */
#include "demo_subscriptions.h"
#include "json_replies.h"

#include <QUuid>

namespace lumora::dev {

DemoSubscriptions::DemoSubscriptions()
{
    // Every kind of plan card: a capped one, the popular one with both features, a plan with a
    // GB cap, and a fixed-term plan capped in MB.
    _plans = QJsonArray{
        QJsonObject{{"id", "plan-basic"}, {"name", "Básico"}, {"slug", "basico"}, {"price_monthly", 4.99},
                    {"price_yearly", 49.9}, {"max_devices", 1}, {"bandwidth_limit_mbps", 50}, {"data_cap_gb", 50},
                    {"plan_type", "subscription"}, {"features", QJsonObject{{"kill_switch", false}}}},
        QJsonObject{{"id", "plan-recarga-36"}, {"name", "Recarga 36"}, {"slug", "recarga-36"}, {"price_monthly", 9.99},
                    {"price_yearly", 99}, {"max_devices", 3}, {"plan_type", "subscription"},
                    {"features", QJsonObject{{"kill_switch", true}, {"split_tunneling", true}}}},
        QJsonObject{{"id", "plan-familia"}, {"name", "Familia"}, {"slug", "familia"}, {"price_monthly", 14},
                    {"max_devices", 5}, {"bandwidth_limit_mbps", 200}, {"data_cap_gb", 500},
                    {"features", QJsonObject{{"kill_switch", true}}}},
        QJsonObject{{"id", "plan-prueba"}, {"name", "Prueba"}, {"slug", "prueba-7"}, {"price_monthly", 1.5},
                    {"max_devices", 1}, {"bandwidth_limit_mbps", 20}, {"data_cap_mb", 500}, {"plan_type", "prepaid"},
                    {"validity_days", 7}, {"features", QJsonValue()}},
    };

    // One reading of the clock anchors the seeded periods, so their dates move with each server
    // start.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The demo user is subscribed, the seller's payment is overdue, the administrator's status
    // comes in capitals; the two-factor user has no subscription.
    _subscriptions.insert("usr-demo", {"sub-demo", "plan-recarga-36", "active", "monthly", now.addDays(-10),
                                       now.addDays(20), false, "stripe"});
    // This period ended 5 days ago and the status is not active, so activating plan-basic for this
    // account starts a fresh period instead of extending.
    _subscriptions.insert("usr-seller", {"sub-seller", "plan-basic", "past_due", "monthly", now.addDays(-35),
                                         now.addDays(-5), false, "manual"});
    _subscriptions.insert("usr-admin", {"sub-admin", "plan-familia", "ACTIVE", "yearly", now.addDays(-100),
                                        now.addDays(265), true, {}});
}

QJsonArray DemoSubscriptions::plansJson() const
{
    return _plans;
}

std::optional<QJsonObject> DemoSubscriptions::plan(const QString& planId) const
{
    for (const QJsonValue& value : _plans) {
        if (value.toObject().value("id").toString() == planId)
            return value.toObject();
    }
    return std::nullopt;
}

std::optional<QJsonObject> DemoSubscriptions::planForRequest(const QString& planId) const
{
    // The short name works in this lookup alone; plan() and openCheckout() need the full id and
    // find nothing for "basic".
    return plan(planId == QLatin1String("basic") ? QStringLiteral("plan-basic") : planId);
}

std::optional<QJsonObject> DemoSubscriptions::currentJson(const QString& accountId) const
{
    const auto it = _subscriptions.constFind(accountId);
    if (it == _subscriptions.constEnd())
        return std::nullopt;
    return subscriptionJson(*it);
}

QJsonObject DemoSubscriptions::subscriptionJson(const DemoSubscription& s) const
{
    return {{"id", s.id},
            {"plan", plan(s.planId).value_or(QJsonObject())},
            {"status", s.status},
            {"billing_cycle", s.billingCycle},
            {"current_period_start", timestamp(s.periodStart)},
            {"current_period_end", timestamp(s.periodEnd)},
            {"cancel_at_period_end", s.cancelAtPeriodEnd},
            {"payment_source", s.paymentSource.isEmpty() ? QJsonValue() : QJsonValue(s.paymentSource)}};
}

QDateTime DemoSubscriptions::activate(const QString& accountId, const QString& planId, int days, const QString& source)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // operator[] inserts a blank record for an account without one; its empty status rules out
    // extending, so the block below fills it.
    DemoSubscription& s = _subscriptions[accountId];
    // Time left is kept only for the same plan, still active and not yet over. With 20 days left,
    // 30 more end the period 50 days from now; another plan or a lapsed period ends 30 days from
    // now.
    const bool extends = s.planId == planId && s.status.toLower() == QLatin1String("active") && s.periodEnd > now;
    if (!extends) {
        s.id = QStringLiteral("sub-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        s.planId = planId;
        s.billingCycle = QStringLiteral("monthly");
        s.periodStart = now;
        // A zero-length period, so that adding the days below serves new and extended
        // subscriptions alike.
        s.periodEnd = now;
    }
    s.status = QStringLiteral("active");
    s.periodEnd = s.periodEnd.addDays(days);
    // An extension also withdraws a pending cancellation and takes the new payment source, but
    // keeps its id, billing cycle and start.
    s.cancelAtPeriodEnd = false;
    s.paymentSource = source;
    return s.periodEnd;
}

std::optional<QString> DemoSubscriptions::openCheckout(const QString& accountId, const QString& planId)
{
    // Tested here so that completeCheckout() need not look the plan up again; the catalogue does
    // not change after construction.
    if (!plan(planId))
        return std::nullopt;
    const QString session = QStringLiteral("cs_") + QUuid::createUuid().toString(QUuid::Id128);
    _checkouts.insert(session, Checkout{accountId, planId, false});
    return session;
}

std::optional<DemoSubscriptions::Checkout> DemoSubscriptions::checkout(const QString& sessionId) const
{
    const auto it = _checkouts.constFind(sessionId);
    if (it == _checkouts.constEnd())
        return std::nullopt;
    return *it;
}

bool DemoSubscriptions::completeCheckout(const QString& sessionId)
{
    const auto it = _checkouts.find(sessionId);
    if (it == _checkouts.end())
        return false;
    // Completing a paid session again still answers true but adds no second 30 days. activate()
    // changes _subscriptions alone, so the iterator into _checkouts stays valid.
    if (!it->paid)
        activate(it->accountId, it->planId, 30, QStringLiteral("stripe"));
    it->paid = true;
    return true;
}

} // namespace lumora::dev
