/*
 * Chains the identity manager and the connection manager into one coroutine that stops at the
 * first failure and reports the step it stopped at, with at most one repeat of the pair.
 */
#include "features/connection/domain/connect_flow.h"

#include "core/platform/device_identity_manager.h"
#include "core/platform/device_platform.h"
#include "features/connection/domain/connection_manager.h"

namespace lumora {

QCoro::Task<ConnectOutcome> runConnectFlow(ConnectionManager& manager, DeviceIdentityManager& identities,
                                           ConnectChoice choice)
{
    const DevicePlatform device = DevicePlatform::current();
    const Result<DeviceIdentity> identity = co_await identities.ensureIdentity(device.deviceName, device.platform);
    if (identity.isFailure())
        co_return ConnectOutcome{Failure{identity.error()}, ConnectOutcome::Step::identity};
    const Result<void> connected = co_await manager.connect(identity.data().deviceId, choice.killSwitch,
                                                            identity.data().publicKey, choice.country, choice.serverId);
    // Success leaves here too, and so does every other failure, unretried: CONNECTION_CANCELLED,
    // for instance, goes straight back to the caller.
    if (connected.isSuccess() || connected.error().code != QLatin1String("DEVICE_NOT_FOUND"))
        co_return ConnectOutcome{connected, ConnectOutcome::Step::connection};
    // The backend forgot this device: register it once more and retry once.
    co_await identities.clearDeviceRegistration();
    const Result<DeviceIdentity> again = co_await identities.ensureIdentity(device.deviceName, device.platform);
    if (again.isFailure())
        co_return ConnectOutcome{Failure{again.error()}, ConnectOutcome::Step::reRegistration};
    // Device id and public key are taken from the second identity, because the first one belongs
    // to the registration just cleared. A second DEVICE_NOT_FOUND is returned like any other
    // failure, so this cannot loop.
    const Result<void> retried = co_await manager.connect(again.data().deviceId, choice.killSwitch,
                                                          again.data().publicKey, choice.country, choice.serverId);
    co_return ConnectOutcome{retried, ConnectOutcome::Step::connection};
}

} // namespace lumora
