#pragma once

#include "core/utils/result.h"
#include "features/bandwidth/data/bandwidth_usage_dto.h"

#include <QCoroTask>

namespace lumora {

// The account's data use in the current billing period.
class BandwidthRepository {
public:
    virtual ~BandwidthRepository() = default;

    virtual QCoro::Task<Result<BandwidthUsageDto>> getUsage() = 0;
};

} // namespace lumora
