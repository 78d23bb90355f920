/*
 * Declares the HTTP-backed form of the management repository, whose coroutines each wrap one
 * request.
 */
#pragma once

#include "features/management/domain/management_repository.h"

namespace lumora {

class ApiClient;

// ManagementRepository over ApiClient; keeps no state and adds no errors of its own.
class ManagementRepositoryImpl final : public ManagementRepository {
public:
    explicit ManagementRepositoryImpl(ApiClient& api);

    QCoro::Task<Result<ManagementOverviewDto>> getOverview() override;
    // Ids and names are taken by value so that the coroutine owns its copies while suspended.
    QCoro::Task<Result<ManagedClientDto>> getClient(QString id) override;
    QCoro::Task<Result<CreateVoucherResultDto>> createClient(QString name, QString planSlug, qint64 dataCapGb) override;
    QCoro::Task<Result<ManagedClientDto>> renameClient(QString id, QString name) override;
    QCoro::Task<Result<ManagedClientDto>> setDataLimit(QString id, std::optional<qint64> dataCapGb) override;
    QCoro::Task<Result<void>> revokeClient(QString id) override;

private:
    // Held by reference and not owned, so it must outlive this object and its running requests.
    ApiClient& _api;
};

} // namespace lumora
