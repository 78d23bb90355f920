#pragma once

#include "core/utils/result.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace lumora {

class ConnectionManager;
class DeviceIdentityManager;
class BoolState;

// The tray's one-click action: disconnects a connection that is up or on its way, otherwise
// connects through the one connect flow with the stored kill-switch choice.
class QuickConnect final : public QObject {
    Q_OBJECT
public:
    QuickConnect(ConnectionManager& manager, DeviceIdentityManager& identity, BoolState& killSwitch,
                 QObject* parent = nullptr);

    QCoro::Task<> toggle();
    // Registers the device when needed and connects to the backend's choice of server with the
    // stored kill-switch choice. A call while one is running waits for that one's outcome, so
    // two callers never register the device twice.
    QCoro::Task<Result<void>> connect();

signals:
    void connectFinished();

private:
    QCoro::Task<Result<void>> connectOnce();

    ConnectionManager& _manager;
    DeviceIdentityManager& _identity;
    BoolState& _killSwitch;
    bool _connecting = false;
    Result<void> _lastOutcome;
};

} // namespace lumora
