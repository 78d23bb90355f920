#pragma once

#include "features/manual_payment/domain/manual_payment_repository.h"

namespace lumora {

class ApiClient;

// ManualPaymentRepository over ApiClient; keeps no state and adds no errors of its own.
class ManualPaymentRepositoryImpl final : public ManualPaymentRepository {
public:
    explicit ManualPaymentRepositoryImpl(ApiClient& api);

    QCoro::Task<Result<PaymentStatusResponse>> getStatus() override;
    QCoro::Task<Result<PaymentRequestResponse>> requestPayment(QString billingCycle, QString planId,
                                                               QString method) override;

private:
    ApiClient& _api;
};

} // namespace lumora
