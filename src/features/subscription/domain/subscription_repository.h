#pragma once

#include "core/utils/result.h"
#include "features/subscription/data/checkout_response.h"
#include "features/subscription/data/plan_dto.h"
#include "features/subscription/data/subscription_dto.h"

#include <QCoroTask>
#include <QList>

namespace lumora {

// The account's subscription, the plans on sale and the hosted checkout.
class SubscriptionRepository {
public:
    virtual ~SubscriptionRepository() = default;

    virtual QCoro::Task<Result<SubscriptionDto>> getCurrent() = 0;
    // In the order the backend sent them.
    virtual QCoro::Task<Result<QList<PlanDto>>> getPlans() = 0;
    virtual QCoro::Task<Result<CheckoutResponse>> checkout(QString planId,
                                                           QString billingCycle = QStringLiteral("monthly")) = 0;
};

} // namespace lumora

Q_DECLARE_METATYPE(QList<lumora::PlanDto>)
