/*
 * Keeps a copy of the manager's latest state and splits its updates into two signals, so ticking
 * counters do not make the other bindings re-evaluate. New states enter through show(), and
 * setTrafficShown() lets out a traffic signal held back earlier.
 */
#include "features/connection/presentation/connection_state_model.h"

#include "core/utils/app_format.h"
#include "features/connection/domain/connection_manager.h"

namespace lumora {

ConnectionStateModel::Traffic ConnectionStateModel::trafficOf(const ConnectionState& state)
{
    // A degraded tunnel is still up: what crossed it so far is still shown.
    if (!tunnelIsUp(state.status) || !state.stats)
        return {QStringLiteral("0 B"), QStringLiteral("0 B"), QStringLiteral("00:00")};
    return {AppFormat::bytes(state.stats->bytesIn), AppFormat::bytes(state.stats->bytesOut),
            AppFormat::duration(state.stats->duration)};
}

bool ConnectionStateModel::protocolSelectableIn(const ConnectionState& state)
{
    // Without signal, another protocol is the user's way out too.
    return tunnelIsUp(state.status) && state.availableProfiles.size() > 1;
}

ConnectionStateModel::ConnectionStateModel(ConnectionManager* manager, QObject* parent) : QObject(parent)
{
    if (!manager)
        return;
    _state = manager->currentState();
    connect(manager, &ConnectionManager::stateChanged, this, &ConnectionStateModel::show);
}

void ConnectionStateModel::show(const ConnectionState& state)
{
    ConnectionState withOldStats = state;
    // With the old stats put in, the comparison ignores the counters: if only bytesIn moves,
    // otherChanged is false.
    withOldStats.stats = _state.stats;
    const bool otherChanged = !(withOldStats == _state);
    // Compares the formatted texts, so a counter step that leaves the same text sends nothing.
    const bool trafficMoved = trafficOf(state) != trafficOf(_state);
    // Stored before the signals, because listeners read the new values back through the getters.
    _state = state;
    if (otherChanged)
        emit changed();
    if (!trafficMoved)
        return;
    if (_trafficShown)
        emit trafficChanged();
    else
        _trafficHeld = true;
}

void ConnectionStateModel::setTrafficShown(bool shown)
{
    _trafficShown = shown;
    // However many changes were held, one signal is enough: the getters read the latest state.
    if (shown && _trafficHeld) {
        _trafficHeld = false;
        emit trafficChanged();
    }
}

QString ConnectionStateModel::progressLine() const
{
    return _state.status == TunnelStatus::negotiating ? _state.negotiationMessage.value_or(QString()) : QString();
}

} // namespace lumora
