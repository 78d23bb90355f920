#pragma once

#include "core/utils/result.h"
#include "features/voucher/data/redeem_response.h"

#include <QCoroTask>

namespace lumora {

// Prepaid codes that activate or extend a subscription.
class VoucherRepository {
public:
    virtual ~VoucherRepository() = default;

    // Sends the code as given; the backend decides whether it is valid.
    virtual QCoro::Task<Result<RedeemResponse>> redeem(QString code) = 0;
};

} // namespace lumora
