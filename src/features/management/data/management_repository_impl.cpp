/*
 * Implements the management calls as HTTP requests through ApiClient. Each method builds a path
 * and, for changes other than revoking, a JSON body, then awaits the call and returns its Result
 * unchanged. Replies that carry data are decoded by the fromJson function passed along with the
 * request.
 */
#include "features/management/data/management_repository_impl.h"

#include "core/network/api_client.h"
#include "core/utils/path_segment.h"

namespace lumora {

namespace {
// The id is the backend's; it must not be able to change the path's shape.
QString clientPath(const QString& id, const char* action = nullptr)
{
    // Without an action the path names the client itself; with "rename" it continues with /rename
    // after the id.
    QString path = QStringLiteral("/management/clients/") + pathSegment(id);
    if (action)
        path += QLatin1Char('/') + QLatin1String(action);
    return path;
}
} // namespace

ManagementRepositoryImpl::ManagementRepositoryImpl(ApiClient& api) : _api(api) {}

QCoro::Task<Result<ManagementOverviewDto>> ManagementRepositoryImpl::getOverview()
{
    // The decoder is passed as a function pointer, so decoding happens inside the API client's
    // call.
    co_return co_await _api.get<ManagementOverviewDto>(QStringLiteral("/management/overview"),
                                                       &ManagementOverviewDto::fromJson);
}

QCoro::Task<Result<ManagedClientDto>> ManagementRepositoryImpl::getClient(QString id)
{
    co_return co_await _api.get<ManagedClientDto>(clientPath(id), &ManagedClientDto::fromJson);
}

QCoro::Task<Result<CreateVoucherResultDto>> ManagementRepositoryImpl::createClient(QString name, QString planSlug,
                                                                                  qint64 dataCapGb)
{
    OrderedJson body = OrderedJson::object();
    // Request keys are camelCase (planSlug, dataCapGb) while the replies are read with snake_case
    // keys (plan_name, data_cap_gb), so the two spellings are not interchangeable.
    body["name"] = name.toStdString();
    body["planSlug"] = planSlug.toStdString();
    // The cap is a plain number here and has no "no limit" form, unlike in setDataLimit.
    body["dataCapGb"] = dataCapGb;
    co_return co_await _api.post<CreateVoucherResultDto>(QStringLiteral("/management/clients"), std::move(body),
                                                         &CreateVoucherResultDto::fromJson);
}

QCoro::Task<Result<ManagedClientDto>> ManagementRepositoryImpl::renameClient(QString id, QString name)
{
    OrderedJson body = OrderedJson::object();
    body["name"] = name.toStdString();
    // The reply is decoded as a full client record, not just the new name.
    co_return co_await _api.post<ManagedClientDto>(clientPath(id, "rename"), std::move(body),
                                                   &ManagedClientDto::fromJson);
}

QCoro::Task<Result<ManagedClientDto>> ManagementRepositoryImpl::setDataLimit(QString id,
                                                                           std::optional<qint64> dataCapGb)
{
    OrderedJson body = OrderedJson::object();
    // null, not an absent key and not 0: the backend reads null as "no limit".
    body["dataCapGb"] = dataCapGb ? OrderedJson(*dataCapGb) : OrderedJson(nullptr);
    co_return co_await _api.post<ManagedClientDto>(clientPath(id, "data-limit"), std::move(body),
                                                   &ManagedClientDto::fromJson);
}

QCoro::Task<Result<void>> ManagementRepositoryImpl::revokeClient(QString id)
{
    // Same path as getClient, told apart by the HTTP method; success carries no value.
    co_return co_await _api.del(clientPath(id));
}

} // namespace lumora
