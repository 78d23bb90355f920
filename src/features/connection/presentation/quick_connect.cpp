#include "features/connection/presentation/quick_connect.h"

#include "core/platform/device_identity_manager.h"
#include "core/platform/device_platform.h"
#include "core/platform/key_value_store.h"
#include "features/connection/domain/connection_manager.h"

#include <QCoroSignal>

namespace lumora {

QuickConnect::QuickConnect(ConnectionManager& manager, DeviceIdentityManager& identity, KeyValueStore& store,
                           QObject* parent)
    : QObject(parent), _manager(manager), _identity(identity), _store(store)
{
}

QCoro::Task<> QuickConnect::toggle()
{
    const TunnelStatus status = _manager.currentState().status;
    if (tunnelIsUp(status) || status == TunnelStatus::connecting || status == TunnelStatus::negotiating) {
        co_await _manager.disconnect();
        co_return;
    }
    co_await connect(); // nothing is shown for the tray's action
}

QCoro::Task<Result<void>> QuickConnect::connect()
{
    if (_connecting) {
        co_await qCoro(this, &QuickConnect::connectFinished);
        co_return _lastOutcome;
    }
    _connecting = true;
    _lastOutcome = co_await connectOnce();
    _connecting = false;
    emit connectFinished();
    co_return _lastOutcome;
}

QCoro::Task<Result<void>> QuickConnect::connectOnce()
{
    const DevicePlatform device = DevicePlatform::current();
    const Result<DeviceIdentity> identity = co_await _identity.ensureIdentity(device.deviceName, device.platform);
    if (identity.isFailure())
        co_return Failure{identity.error()};
    const Result<std::optional<QString>> stored = _store.readString(QStringLiteral("settings"), QStringLiteral("killSwitch"));
    const bool killSwitch = stored.isSuccess() && stored.data() == QStringLiteral("true");
    co_return co_await _manager.connect(identity.data().deviceId, killSwitch, identity.data().publicKey);
}

} // namespace lumora
