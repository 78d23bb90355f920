#pragma once

#include "core/utils/result.h"
#include "features/management/data/create_voucher_result_dto.h"
#include "features/management/data/management_overview_dto.h"

#include <QCoroTask>

#include <optional>

namespace lumora {

// A reseller's or administrator's sub-clients on the backend. The backend decides what each
// manager may see and change.
class ManagementRepository {
public:
    virtual ~ManagementRepository() = default;

    virtual QCoro::Task<Result<ManagementOverviewDto>> getOverview() = 0;
    virtual QCoro::Task<Result<ManagedClientDto>> getClient(QString id) = 0;
    virtual QCoro::Task<Result<CreateVoucherResultDto>> createClient(QString name, QString planSlug,
                                                                     qint64 dataCapGb) = 0;
    virtual QCoro::Task<Result<ManagedClientDto>> renameClient(QString id, QString name) = 0;
    // No cap removes the limit.
    virtual QCoro::Task<Result<ManagedClientDto>> setDataLimit(QString id, std::optional<qint64> dataCapGb) = 0;
    virtual QCoro::Task<Result<void>> revokeClient(QString id) = 0;
};

} // namespace lumora
