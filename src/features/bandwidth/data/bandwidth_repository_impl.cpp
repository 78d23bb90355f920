/*
 * Each call sends one GET and decodes the answer with the DTO's own parser; the client is held by
 * reference and must outlive this object.
 */
#include "features/bandwidth/data/bandwidth_repository_impl.h"

#include "core/network/api_client.h"

namespace lumora {

BandwidthRepositoryImpl::BandwidthRepositoryImpl(ApiClient& api) : _api(api) {}

QCoro::Task<Result<BandwidthUsageDto>> BandwidthRepositoryImpl::getUsage()
{
    co_return co_await _api.get<BandwidthUsageDto>(QStringLiteral("/bandwidth/usage"), &BandwidthUsageDto::fromJson);
}

} // namespace lumora
