#pragma once

#include "features/connection/data/connection_profile.h"
#include "features/connection/data/health_check_config.h"

#include <QList>

namespace lumora {

// Reply of "/connect/multi-profile": the server's transports, sorted by priority once when read.
struct MultiProfileConnectResponse {
    QList<ConnectionProfile> profiles;
    QString connectionId;
    HealthCheckConfig healthCheck;
    QString serverName;
    QString serverCountry;

    static MultiProfileConnectResponse fromJson(const Json& json);
    OrderedJson toJson() const;
    bool operator==(const MultiProfileConnectResponse&) const = default;
};

// Ascending by priority; equal priorities keep their order.
QList<ConnectionProfile> sortedByPriority(QList<ConnectionProfile> profiles);

} // namespace lumora
