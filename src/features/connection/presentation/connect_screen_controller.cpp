/*
 * Turns taps on the connect screen into work for the connection manager, and joins kill-switch and
 * tunnel state into one flag for the view. Setting the service container passes its providers to
 * setDependencies, which stores them and wires the signals behind that flag. Toggle and release
 * run as coroutines started in _tasks, so a tap returns before the work is done. Failed device
 * steps come back as snack bar requests.
 */
#include "features/connection/presentation/connect_screen_controller.h"

#include "core/di/bool_state.h"
#include "core/di/service_container.h"
#include "core/di/string_state.h"
#include "core/platform/device_identity_manager.h"
#include "core/router/app_router.h"
#include "features/connection/domain/connect_flow.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/domain/kill_switch_guard.h"
#include "features/connection/presentation/country_names.h"

namespace lumora {

namespace {
// A missing state object and an empty string both give nullopt, so the connect flow meets a single
// form of "nothing chosen".
std::optional<QString> selected(const QPointer<StringState>& state)
{
    if (!state || state->isEmpty())
        return std::nullopt;
    return state->value();
}
} // namespace

// A tap while connecting or negotiating asks for a disconnect, which makes the button a way out of
// a running attempt. A status not named here falls to connect.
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
    // Stored and wired before servicesChanged goes out, so a listener already finds the new
    // dependencies in place.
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
    // The connection to the guard below is not unique, so without this step setting the same guard
    // twice would send the change signal twice.
    if (_guard)
        disconnect(_guard, nullptr, this, nullptr);
    _guard = dependencies.killSwitchGuard;
    if (_guard)
        connect(_guard, &KillSwitchGuard::blockingChanged, this, &ConnectScreenController::internetBlockedChanged);
    // The manager is not disconnected first as the guard is; the unique connection keeps a
    // repeated call with the same manager from doubling the signal.
    if (_manager)
        connect(_manager, &ConnectionManager::stateChanged, this, &ConnectScreenController::internetBlockedChanged,
                Qt::UniqueConnection);
    // Swapping the guard or the manager can change the flag without either of them signalling, so
    // bindings are told here.
    emit internetBlockedChanged();
}

bool ConnectScreenController::internetBlocked() const
{
    // A connected tunnel overrides the guard: blocking while connected reads false, blocking while
    // degraded reads true. Without a manager the guard's word stands, and without a guard nothing
    // is blocked.
    return _guard && _guard->blocking() && !(_manager && _manager->currentState().status == TunnelStatus::connected);
}

void ConnectScreenController::releaseBlock() { _tasks.start(runReleaseBlock()); }

QCoro::Task<> ConnectScreenController::runReleaseBlock()
{
    // Both pointers are read before the first suspension, so the flow ends on the pair it began
    // with even if setDependencies runs meanwhile.
    ConnectionManager* manager = _manager;
    KillSwitchGuard* guard = _guard;
    if (manager && manager->currentState().status != TunnelStatus::disconnected) {
        // The connection goes down before the block is lifted. If the scope reports the wait as
        // not completed, the flow stops here and release() is not called.
        if (!co_await _tasks.guard(manager->disconnect()))
            co_return;
    }
    if (guard)
        co_await _tasks.guard(guard->release());
}

void ConnectScreenController::handleConnectionToggle()
{
    // The status is read at the tap and passed by value, so a later state change cannot turn this
    // toggle's direction around.
    if (_manager)
        _tasks.start(toggle(_manager->currentState().status));
}

QCoro::Task<> ConnectScreenController::toggle(TunnelStatus shown)
{
    if (!_manager || !_identity)
        co_return;
    // The manager's work goes on when the screen goes; only what this screen shows stops.
    if (decide(shown) == ToggleAction::disconnect) {
        co_await _tasks.guard(_manager->disconnect());
        co_return;
    }
    // The choice is put together once before the flow starts; a server picked while it runs counts
    // from the next connect. A missing kill-switch state reads as off.
    const ConnectChoice choice{.killSwitch = _killSwitch && _killSwitch->value(),
                               .country = selected(_selectedCountry),
                               .serverId = selected(_selectedServerId)};
    const std::optional<ConnectOutcome> outcome = co_await _tasks.guard(runConnectFlow(*_manager, *_identity, choice));
    if (!outcome || outcome->result.isSuccess())
        co_return;
    // Only the two device steps get a message here; a failure in another step ends without a snack
    // bar from this controller.
    if (outcome->step == ConnectOutcome::Step::identity)
        emit snackBarRequested(QStringLiteral("No se pudo preparar el dispositivo: ") + outcome->result.error().message);
    else if (outcome->step == ConnectOutcome::Step::reRegistration)
        emit snackBarRequested(QStringLiteral("No se pudo re-registrar el dispositivo: ")
                               + outcome->result.error().message);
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
