/*
 * Maps each repository call to one backend request, pairing a path with the fromJson that decodes
 * the reply, and returns ApiClient's result as it came.
 */
#include "features/subscription/data/subscription_repository_impl.h"

#include "core/network/api_client.h"

namespace lumora {

// Only a reference is kept, so the client must outlive this object and the requests started
// through it.
SubscriptionRepositoryImpl::SubscriptionRepositoryImpl(ApiClient& api) : _api(api) {}

QCoro::Task<Result<SubscriptionDto>> SubscriptionRepositoryImpl::getCurrent()
{
    co_return co_await _api.get<SubscriptionDto>(QStringLiteral("/subscriptions/current"), &SubscriptionDto::fromJson);
}

QCoro::Task<Result<QList<PlanDto>>> SubscriptionRepositoryImpl::getPlans()
{
    co_return co_await _api.getList<PlanDto>(QStringLiteral("/plans"), &PlanDto::fromJson);
}

// The texts are taken by value, so the coroutine owns them whatever happens to the caller's
// arguments.
QCoro::Task<Result<CheckoutResponse>> SubscriptionRepositoryImpl::checkout(QString planId, QString billingCycle)
{
    OrderedJson body = OrderedJson::object();
    body["plan_id"] = planId.toStdString();
    body["billing_cycle"] = billingCycle.toStdString();
    co_return co_await _api.post<CheckoutResponse>(QStringLiteral("/subscriptions/checkout"), std::move(body),
                                                   &CheckoutResponse::fromJson);
}

} // namespace lumora
