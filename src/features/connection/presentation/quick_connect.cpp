#include "features/connection/presentation/quick_connect.h"

#include "core/di/bool_state.h"
#include "features/connection/domain/connect_flow.h"
#include "features/connection/domain/connection_manager.h"

#include <QCoroSignal>

namespace lumora {

QuickConnect::QuickConnect(ConnectionManager& manager, DeviceIdentityManager& identity, BoolState& killSwitch,
                           QObject* parent)
    : QObject(parent), _manager(manager), _identity(identity), _killSwitch(killSwitch)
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
    // A second caller suspends here until the running attempt emits the signal.
    if (_connecting) {
        co_await qCoro(this, &QuickConnect::connectFinished);
        co_return _lastOutcome;
    }
    _connecting = true;
    _lastOutcome = co_await connectOnce();
    // The outcome is stored and the flag cleared before the signal, so a woken caller reads the
    // finished result.
    _connecting = false;
    emit connectFinished();
    co_return _lastOutcome;
}

QCoro::Task<Result<void>> QuickConnect::connectOnce()
{
    const ConnectChoice choice{.killSwitch = _killSwitch.value()};
    const ConnectOutcome outcome = co_await runConnectFlow(_manager, _identity, choice);
    co_return outcome.result;
}

} // namespace lumora
