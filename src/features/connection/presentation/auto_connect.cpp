#include "features/connection/presentation/auto_connect.h"

#include "core/di/bool_state.h"
#include "core/platform/connectivity.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/presentation/quick_connect.h"


namespace lumora {

namespace {
bool sessionChecked(AuthStatus status) { return status == AuthStatus::authenticated || status == AuthStatus::unauthenticated; }
} // namespace

AutoConnect::AutoConnect(BoolState& setting, AuthNotifier& auth, ConnectionManager& manager, Connectivity& connectivity,
                         QuickConnect& quickConnect, QObject* parent)
    : QObject(parent), _setting(setting), _auth(auth), _manager(manager), _connectivity(connectivity),
      _quickConnect(quickConnect)
{
}

void AutoConnect::start(QCoro::Task<> recovery) { _tasks.start(startAfter(std::move(recovery))); }

QCoro::Task<> AutoConnect::startAfter(QCoro::Task<> recovery)
{
    if (!co_await _tasks.guard(std::move(recovery)))
        co_return;
    connect(&_connectivity, &Connectivity::changed, this, &AutoConnect::onConnectivity);
    if (sessionChecked(_auth.currentState().status)) {
        connectIfWanted();
        co_return;
    }
    // Only the first answer of the session check counts as the start; a later sign-in does not.
    _sessionCheck = connect(&_auth, &AuthNotifier::stateChanged, this, [this](const AuthState& state) {
        if (!sessionChecked(state.status))
            return;
        disconnect(_sessionCheck);
        connectIfWanted();
    });
}

void AutoConnect::onConnectivity(const QStringList& kinds)
{
    // Only the step onto Wi-Fi counts: an empty list followed by "wifi" connects, a second list
    // with "wifi" does not.
    const bool wasOnWifi = _onWifi;
    _onWifi = kinds.contains(QStringLiteral("wifi"));
    if (_onWifi && !wasOnWifi)
        connectIfWanted();
}

void AutoConnect::connectIfWanted()
{
    if (!_setting.value() || _auth.currentState().status != AuthStatus::authenticated)
        return;
    const TunnelStatus status = _manager.currentState().status;
    if (status != TunnelStatus::disconnected && status != TunnelStatus::failed)
        return;
    // A failure shows in the connection state like any other connect's; the connect itself goes
    // on if this object goes first.
    _tasks.start([](TaskScope& tasks, QuickConnect& quickConnect) -> QCoro::Task<> {
        co_await tasks.guard(quickConnect.connect());
    }(_tasks, _quickConnect));
}

} // namespace lumora
