#pragma once

#include "features/bandwidth/domain/bandwidth_repository.h"

namespace lumora {

class ApiClient;

// BandwidthRepository over ApiClient; keeps no state.
class BandwidthRepositoryImpl final : public BandwidthRepository {
public:
    explicit BandwidthRepositoryImpl(ApiClient& api);

    QCoro::Task<Result<BandwidthUsageDto>> getUsage() override;

private:
    ApiClient& _api;
};

} // namespace lumora
