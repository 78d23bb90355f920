#pragma once

#include "features/voucher/domain/voucher_repository.h"

namespace lumora {

class ApiClient;

// VoucherRepository over ApiClient; sends whatever token is held (none when signed out).
class VoucherRepositoryImpl final : public VoucherRepository {
public:
    explicit VoucherRepositoryImpl(ApiClient& api);

    QCoro::Task<Result<RedeemResponse>> redeem(QString code) override;

private:
    ApiClient& _api;
};

} // namespace lumora
