#pragma once

#include "core/utils/result.h"
#include "features/servers/data/server_dto.h"

#include <QCoroTask>
#include <QList>

namespace lumora {

// The service's VPN servers.
class ServerRepository {
public:
    virtual ~ServerRepository() = default;

    // The servers ordered by the backend's ranking for `sort` ("load").
    virtual QCoro::Task<Result<QList<ServerDto>>> getServers(QString sort) = 0;
};

} // namespace lumora
