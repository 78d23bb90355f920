#pragma once

#include "core/utils/result.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace lumora {

class ConnectionManager;
class DeviceIdentityManager;

// What the user chose for this connection.
struct ConnectChoice {
    bool killSwitch = false;
    std::optional<QString> country;
    std::optional<QString> serverId;
};

struct ConnectOutcome {
    // Where it stopped when it failed.
    enum class Step { identity, reRegistration, connection };
    Result<void> result;
    Step step = Step::connection;
};

// The one way to connect, for the connect screen, the tray, the command line and auto-connect:
// the device's identity first (registering it when needed), then the connection; when the
// backend no longer knows the device ("DEVICE_NOT_FOUND"), it is registered once more and
// connected once more. Holds nothing of its callers: the manager and the identity manager live
// as long as the registry.
QCoro::Task<ConnectOutcome> runConnectFlow(ConnectionManager& manager, DeviceIdentityManager& identities,
                                           ConnectChoice choice);

} // namespace lumora
