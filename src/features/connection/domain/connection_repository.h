/*
 * Abstract coroutine interface through which a connection is opened in either of two reply shapes,
 * closed again by its id, or queried. Outcomes arrive as a Result inside the task, so a caller
 * awaits the call and checks for failure before reading the data.
 */
#pragma once

#include "core/utils/result.h"
#include "features/connection/data/connection_config.h"
#include "features/connection/data/connection_status.h"
#include "features/connection/data/multi_profile_connect_response.h"

#include <QCoroTask>

#include <optional>

namespace lumora {

// The backend's connection endpoints.
class ConnectionRepository {
public:
    virtual ~ConnectionRepository() = default;

    // Arguments are passed by value because an implementation may suspend: a reference parameter
    // could dangle before the coroutine resumes.
    virtual QCoro::Task<Result<ConnectionConfig>> connect(QString profileName, QString deviceId,
                                                          std::optional<QString> preferredCountry,
                                                          std::optional<QString> preferredServerId,
                                                          QString publicKey) = 0;
    virtual QCoro::Task<Result<MultiProfileConnectResponse>> connectMultiProfile(
        QString profileName, QString deviceId, std::optional<QString> preferredCountry,
        std::optional<QString> preferredServerId, QString publicKey) = 0;
    virtual QCoro::Task<Result<DisconnectResult>> disconnect(QString connectionId, QString deviceId) = 0;
    virtual QCoro::Task<Result<ConnectionStatus>> getStatus() = 0;
};

} // namespace lumora
