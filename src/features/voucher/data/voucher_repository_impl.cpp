/*
 * Posts a voucher code as a small JSON body and has the client decode the answer with
 * RedeemResponse::fromJson; trimming and checking the code are left to callers.
 */
#include "features/voucher/data/voucher_repository_impl.h"

#include "core/network/api_client.h"

namespace lumora {

VoucherRepositoryImpl::VoucherRepositoryImpl(ApiClient& api) : _api(api) {}

QCoro::Task<Result<RedeemResponse>> VoucherRepositoryImpl::redeem(QString code)
{
    OrderedJson body = OrderedJson::object();
    body["code"] = code.toStdString();
    co_return co_await _api.post<RedeemResponse>(QStringLiteral("/vouchers/redeem"), std::move(body),
                                                 &RedeemResponse::fromJson);
}

} // namespace lumora
