/*
 * Holds the active profile, the profile list, the latest health result and the monitoring flag,
 * and reports updates to them through one changed signal. The constructor reads the manager's
 * state and the monitor's flag, then follows their signals through show, showHealth and
 * setMonitoring.
 */
#include "features/connection/presentation/transport_state_model.h"

#include "features/connection/domain/connection_manager.h"
#include "features/connection/domain/transport_health_monitor.h"
#include "features/connection/presentation/transport_display.h"


namespace lumora {

TransportStateModel::TransportStateModel(ConnectionManager* manager, TransportHealthMonitor* monitor, QObject* parent)
    : QObject(parent)
{
    if (manager) {
        // The state supplies the available profiles, while the active one is asked from the
        // manager. The captured pointer is used just here and from that manager's own signal.
        const auto follow = [this, manager](const ConnectionState& state) {
            show(manager->activeProfile(), state.availableProfiles);
        };
        // Called once by hand, since the connection below delivers only later changes.
        follow(manager->currentState());
        connect(manager, &ConnectionManager::stateChanged, this, follow);
    }
    if (monitor) {
        _monitoring = monitor->isMonitoring();
        connect(monitor, &TransportHealthMonitor::monitoringChanged, this, &TransportStateModel::setMonitoring);
        connect(monitor, &TransportHealthMonitor::healthReported, this,
                [this](const TransportHealthStatus& health) { showHealth(health); });
    }
}

void TransportStateModel::show(std::optional<ConnectionProfile> active, QList<ConnectionProfile> profiles)
{
    if (active == _active && profiles == _profiles)
        return;
    // A health result belongs to the transport it was measured on.
    if (active != _active)
        _health.reset();
    _active = std::move(active);
    _profiles = std::move(profiles);
    // The rows are updated before the signal, so a listener finds them in step with the active
    // profile.
    _rows.show(_profiles, _active);
    emit changed();
}

void TransportStateModel::showHealth(std::optional<TransportHealthStatus> health)
{
    _health = health;
    emit changed();
}

void TransportStateModel::setMonitoring(bool monitoring)
{
    if (monitoring == _monitoring)
        return;
    _monitoring = monitoring;
    emit changed();
}

QString TransportStateModel::activeShortName() const
{
    return _active ? TransportDisplay::resolve(*_active).shortName : QString();
}

QString TransportStateModel::activeFullName() const
{
    return _active ? TransportDisplay::fullNameFor(*_active) : QString();
}

QColor TransportStateModel::activeColor() const
{
    return _active ? TransportDisplay::colorFor(*_active) : QColor();
}

QColor TransportStateModel::latencyColor() const
{
    // Until a check arrives latencyMs() is -1, which falls in the band below 50.
    return TransportDisplay::latencyColor(latencyMs());
}

} // namespace lumora
