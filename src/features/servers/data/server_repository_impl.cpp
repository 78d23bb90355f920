/*
 * Fetches the server list through ApiClient, one ServerDto per entry.
 */
#include "features/servers/data/server_repository_impl.h"

#include "core/network/api_client.h"

namespace lumora {

ServerRepositoryImpl::ServerRepositoryImpl(ApiClient& api) : _api(api) {}

QCoro::Task<Result<QList<ServerDto>>> ServerRepositoryImpl::getServers(QString sort)
{
    QUrlQuery query;
    // The sort key is passed on unchecked; "load" requests /servers?sort=load.
    query.addQueryItem(QStringLiteral("sort"), sort);
    co_return co_await _api.getList<ServerDto>(QStringLiteral("/servers"), &ServerDto::fromJson, std::move(query));
}

} // namespace lumora
