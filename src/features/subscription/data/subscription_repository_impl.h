#pragma once

#include "features/subscription/domain/subscription_repository.h"

namespace lumora {

class ApiClient;

// SubscriptionRepository over ApiClient; keeps no state and adds no errors of its own.
class SubscriptionRepositoryImpl final : public SubscriptionRepository {
public:
    explicit SubscriptionRepositoryImpl(ApiClient& api);

    QCoro::Task<Result<SubscriptionDto>> getCurrent() override;
    QCoro::Task<Result<QList<PlanDto>>> getPlans() override;
    QCoro::Task<Result<CheckoutResponse>> checkout(QString planId,
                                                   QString billingCycle = QStringLiteral("monthly")) override;

private:
    ApiClient& _api;
};

} // namespace lumora
