#pragma once

#include "core/utils/result.h"
#include "features/manual_payment/data/payment_request_response.h"
#include "features/manual_payment/data/payment_status_response.h"

#include <QCoroTask>

namespace lumora {

// Payments made outside the app and verified by an administrator.
class ManualPaymentRepository {
public:
    virtual ~ManualPaymentRepository() = default;

    // The user's latest request.
    virtual QCoro::Task<Result<PaymentStatusResponse>> getStatus() = 0;
    // `billingCycle` and `method` in any spelling; they are sent in their API form.
    virtual QCoro::Task<Result<PaymentRequestResponse>> requestPayment(QString billingCycle, QString planId,
                                                                       QString method) = 0;
};

} // namespace lumora
