#pragma once

#include <QCoroTask>

namespace lumora {

class ConnectionManager;
class DeviceIdentityManager;
class KeyValueStore;

// The tray's one-click action: disconnects a connection that is up or on its way, otherwise
// makes sure the device is registered and connects with the stored kill-switch choice.
class QuickConnect {
public:
    QuickConnect(ConnectionManager& manager, DeviceIdentityManager& identity, KeyValueStore& store);

    QCoro::Task<> toggle();

private:
    ConnectionManager& _manager;
    DeviceIdentityManager& _identity;
    KeyValueStore& _store;
};

} // namespace lumora
