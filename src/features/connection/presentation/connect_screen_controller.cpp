#include "features/connection/presentation/connect_screen_controller.h"

#include "core/di/bool_state.h"
#include "core/di/service_container.h"
#include "core/di/string_state.h"
#include "core/platform/device_identity_manager.h"
#include "core/platform/device_platform.h"
#include "core/router/app_router.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/domain/kill_switch_guard.h"
#include "features/connection/presentation/country_names.h"

namespace lumora {

namespace {
std::optional<QString> selected(const QPointer<StringState>& state)
{
    if (!state || state->isEmpty())
        return std::nullopt;
    return state->value();
}
} // namespace

ConnectScreenController::ToggleAction ConnectScreenController::decide(TunnelStatus shown)
{
    switch (shown) {
    case TunnelStatus::connected:
    case TunnelStatus::degraded:
    case TunnelStatus::connecting:
    case TunnelStatus::negotiating:
        return ToggleAction::disconnect;
    default:
        return ToggleAction::connect;
    }
}

ServiceContainer* ConnectScreenController::services() const
{
    return _services;
}

void ConnectScreenController::setServices(ServiceContainer* services)
{
    if (services == _services)
        return;
    _services = services;
    if (services) {
        setDependencies({&services->connectionManagerProvider(), &services->deviceIdentityManagerProvider(),
                         &services->selectedServerIdProvider(), &services->selectedCountryProvider(),
                         &services->killSwitchProvider(), &services->appRouterProvider(),
                         &services->killSwitchGuardProvider()});
    }
    emit servicesChanged();
}

void ConnectScreenController::setDependencies(Dependencies dependencies)
{
    _manager = dependencies.manager;
    _identity = dependencies.identity;
    _selectedServerId = dependencies.selectedServerId;
    _selectedCountry = dependencies.selectedCountry;
    _killSwitch = dependencies.killSwitch;
    _router = dependencies.router;
    if (_guard)
        disconnect(_guard, nullptr, this, nullptr);
    _guard = dependencies.killSwitchGuard;
    if (_guard)
        connect(_guard, &KillSwitchGuard::blockingChanged, this, &ConnectScreenController::internetBlockedChanged);
    if (_manager)
        connect(_manager, &ConnectionManager::stateChanged, this, &ConnectScreenController::internetBlockedChanged,
                Qt::UniqueConnection);
    emit internetBlockedChanged();
}

bool ConnectScreenController::internetBlocked() const
{
    return _guard && _guard->blocking() && !(_manager && _manager->currentState().status == TunnelStatus::connected);
}

void ConnectScreenController::releaseBlock() { _tasks.start(runReleaseBlock()); }

QCoro::Task<> ConnectScreenController::runReleaseBlock()
{
    QPointer<ConnectionManager> manager = _manager;
    QPointer<KillSwitchGuard> guard = _guard;
    if (manager && manager->currentState().status != TunnelStatus::disconnected)
        co_await manager->disconnect();
    if (guard)
        co_await guard->release();
}

void ConnectScreenController::handleConnectionToggle()
{
    if (_manager)
        _tasks.start(toggle(_manager->currentState().status));
}

QCoro::Task<> ConnectScreenController::toggle(TunnelStatus shown)
{
    QPointer<ConnectScreenController> self(this);
    QPointer<ConnectionManager> manager = _manager;
    if (!manager || !_identity)
        co_return;
    if (decide(shown) == ToggleAction::disconnect) {
        co_await manager->disconnect();
        co_return;
    }
    const DevicePlatform device = DevicePlatform::current();
    const Result<DeviceIdentity> identity = co_await _identity->ensureIdentity(device.deviceName, device.platform);
    if (!self)
        co_return;
    if (identity.isFailure()) {
        emit snackBarRequested(QStringLiteral("No se pudo preparar el dispositivo: ") + identity.error().message);
        co_return;
    }
    co_await connectWith(identity.data(), true);
}

QCoro::Task<> ConnectScreenController::connectWith(DeviceIdentity identity, bool allowReregister)
{
    QPointer<ConnectScreenController> self(this);
    QPointer<ConnectionManager> manager = _manager;
    DeviceIdentityManager* identities = _identity;
    if (!manager)
        co_return;
    const std::optional<QString> serverId = selected(_selectedServerId);
    const std::optional<QString> country = selected(_selectedCountry);
    const bool killSwitch = _killSwitch && _killSwitch->value();
    const Result<void> result =
        co_await manager->connect(identity.deviceId, killSwitch, identity.publicKey, country, serverId);
    if (result.isSuccess() || !allowReregister || result.error().code != QLatin1String("DEVICE_NOT_FOUND"))
        co_return;
    // The backend forgot this device: register it once more and retry once.
    co_await identities->clearDeviceRegistration();
    const DevicePlatform device = DevicePlatform::current();
    const Result<DeviceIdentity> again = co_await identities->ensureIdentity(device.deviceName, device.platform);
    if (!self)
        co_return;
    if (again.isFailure()) {
        emit snackBarRequested(QStringLiteral("No se pudo re-registrar el dispositivo: ") + again.error().message);
        co_return;
    }
    co_await connectWith(again.data(), false);
}

void ConnectScreenController::openServers()
{
    if (_router && !(_manager && tunnelIsUp(_manager->currentState().status)))
        _router->go(QStringLiteral("/servers"));
}

QString ConnectScreenController::countryName(const QString& code, const QString& language)
{
    return CountryNames::displayName(code, language);
}

} // namespace lumora
