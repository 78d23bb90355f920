#include "features/connection/presentation/connection_state_model.h"

#include "core/utils/app_format.h"
#include "features/connection/domain/connection_manager.h"

namespace lumora {

ConnectionStateModel::Traffic ConnectionStateModel::trafficOf(const ConnectionState& state)
{
    if (state.status != TunnelStatus::connected || !state.stats)
        return {QStringLiteral("0 B"), QStringLiteral("0 B"), QStringLiteral("00:00")};
    return {AppFormat::bytes(state.stats->bytesIn), AppFormat::bytes(state.stats->bytesOut),
            AppFormat::duration(state.stats->duration)};
}

bool ConnectionStateModel::protocolSelectableIn(const ConnectionState& state)
{
    return state.status == TunnelStatus::connected && state.availableProfiles.size() > 1;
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
    if (state == _state)
        return;
    _state = state;
    emit changed();
}

QString ConnectionStateModel::progressLine() const
{
    return _state.status == TunnelStatus::negotiating ? _state.negotiationMessage.value_or(QString()) : QString();
}

} // namespace lumora
