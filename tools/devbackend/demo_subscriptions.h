#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace lumora::dev {

struct DemoSubscription {
    QString id;
    QString planId;
    QString status;
    QString billingCycle;
    QDateTime periodStart;
    QDateTime periodEnd;
    bool cancelAtPeriodEnd = false;
    QString paymentSource; // empty: none
};

// The plans on sale, each account's subscription, and the hosted checkout sessions.
class DemoSubscriptions {
public:
    DemoSubscriptions();

    QJsonArray plansJson() const;
    std::optional<QJsonObject> plan(const QString& planId) const;
    // The plan of a manual payment request ("basic" is the cheapest plan).
    std::optional<QJsonObject> planForRequest(const QString& planId) const;
    // None when the account has no subscription.
    std::optional<QJsonObject> currentJson(const QString& accountId) const;

    // Starts the given plan now, or extends the account's current period when it is the same plan.
    // Answers the new end of the period.
    QDateTime activate(const QString& accountId, const QString& planId, int days, const QString& source);

    // A checkout session for this account and plan; none when the plan does not exist.
    std::optional<QString> openCheckout(const QString& accountId, const QString& planId);
    struct Checkout {
        QString accountId;
        QString planId;
        bool paid = false;
    };
    std::optional<Checkout> checkout(const QString& sessionId) const;
    // Marks the session paid and activates its plan for 30 days; false for an unknown session.
    bool completeCheckout(const QString& sessionId);

private:
    QJsonObject subscriptionJson(const DemoSubscription& subscription) const;

    QJsonArray _plans;
    QHash<QString, DemoSubscription> _subscriptions; // by account id
    QHash<QString, Checkout> _checkouts;             // by session id
};

} // namespace lumora::dev
