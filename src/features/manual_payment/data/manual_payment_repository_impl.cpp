/*
 * Turns the two manual payment operations into ApiClient calls, a GET for the latest status and a
 * POST for a new request. The response type's fromJson decodes the reply, and the client's Result
 * is passed on unchanged.
 */
#include "features/manual_payment/data/manual_payment_repository_impl.h"

#include "core/network/api_client.h"
#include "features/manual_payment/domain/payment_api_values.h"

namespace lumora {

// The reference is kept, not copied, so the client must outlive this repository.
ManualPaymentRepositoryImpl::ManualPaymentRepositoryImpl(ApiClient& api) : _api(api) {}

QCoro::Task<Result<PaymentStatusResponse>> ManualPaymentRepositoryImpl::getStatus()
{
    co_return co_await _api.get<PaymentStatusResponse>(QStringLiteral("/manual-payments/status"),
                                                       &PaymentStatusResponse::fromJson);
}

QCoro::Task<Result<PaymentRequestResponse>> ManualPaymentRepositoryImpl::requestPayment(QString billingCycle,
                                                                                        QString planId, QString method)
{
    OrderedJson body = OrderedJson::object();
    body["plan_id"] = planId.toStdString();
    // Cycle and method go through their mappers while the plan id is sent as given: "annual"
    // becomes "Yearly", "crypto" becomes "CryptoManual".
    body["billing_cycle"] = billingCycleApiValue(billingCycle).toStdString();
    body["preferred_method"] = methodApiValue(method).toStdString();
    co_return co_await _api.post<PaymentRequestResponse>(QStringLiteral("/manual-payments/request"), std::move(body),
                                                         &PaymentRequestResponse::fromJson);
}

} // namespace lumora
