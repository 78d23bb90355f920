#pragma once

#include "features/subscription/data/plan_dto.h"

namespace lumora {

// The user's current subscription.
struct SubscriptionDto {
    QString id;
    PlanDto plan;
    QString status; // free text from the backend
    QString billingCycle;
    QString currentPeriodStart;
    QString currentPeriodEnd; // shown as received
    bool cancelAtPeriodEnd = false;
    std::optional<QString> paymentSource;

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static SubscriptionDto fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    // The status, lower-cased and untrimmed, is "active".
    bool isActive() const { return status.toLower() == QLatin1String("active"); }

    bool operator==(const SubscriptionDto&) const = default;
};

size_t qHash(const SubscriptionDto& subscription, size_t seed = 0);

} // namespace lumora

Q_DECLARE_METATYPE(lumora::SubscriptionDto)
