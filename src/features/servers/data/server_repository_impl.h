#pragma once

#include "features/servers/domain/server_repository.h"

namespace lumora {

class ApiClient;

// ServerRepository over ApiClient; keeps no state and caches nothing.
class ServerRepositoryImpl final : public ServerRepository {
public:
    explicit ServerRepositoryImpl(ApiClient& api);

    QCoro::Task<Result<QList<ServerDto>>> getServers(QString sort) override;

private:
    ApiClient& _api;
};

} // namespace lumora
