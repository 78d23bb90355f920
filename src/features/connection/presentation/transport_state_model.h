#pragma once

#include "features/connection/data/connection_profile.h"
#include "features/connection/domain/transport_health_status.h"
#include "features/connection/presentation/transport_rows_model.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumora {

class ConnectionManager;
class TransportHealthMonitor;

// The active transport, the connection's transport chain and the health of the active transport,
// fed from the manager's active profile and state and from the health monitor.
class TransportStateModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registry entries come from services")
    Q_PROPERTY(bool hasActive READ hasActive NOTIFY changed)
    Q_PROPERTY(QString activeShortName READ activeShortName NOTIFY changed)
    Q_PROPERTY(QString activeFullName READ activeFullName NOTIFY changed)
    Q_PROPERTY(QColor activeColor READ activeColor NOTIFY changed)
    Q_PROPERTY(bool monitoring READ monitoring NOTIFY changed)
    // "loading" until the first check, then "data".
    Q_PROPERTY(QString healthState READ healthState NOTIFY changed)
    // The latest check's flag; true while none has arrived.
    Q_PROPERTY(bool healthy READ healthy NOTIFY changed)
    Q_PROPERTY(int latencyMs READ latencyMs NOTIFY changed)
    Q_PROPERTY(double packetLoss READ packetLoss NOTIFY changed)
    Q_PROPERTY(QColor latencyColor READ latencyColor NOTIFY changed)
    // The chain's rows in priority order: priority, fullName, color, subtitle, active.
    Q_PROPERTY(lumora::TransportRowsModel* rows READ rows CONSTANT)
public:
    TransportStateModel(ConnectionManager* manager, TransportHealthMonitor* monitor, QObject* parent = nullptr);

    void show(std::optional<ConnectionProfile> active, QList<ConnectionProfile> profiles);
    void showHealth(std::optional<TransportHealthStatus> health);
    void setMonitoring(bool monitoring);

    bool hasActive() const { return _active.has_value(); }
    QString activeShortName() const;
    QString activeFullName() const;
    QColor activeColor() const;
    bool monitoring() const { return _monitoring; }
    QString healthState() const { return _health ? QStringLiteral("data") : QStringLiteral("loading"); }
    bool healthy() const { return !_health || _health->isHealthy; }
    int latencyMs() const { return _health ? _health->latencyMs : -1; }
    double packetLoss() const { return _health ? _health->packetLoss : 0; }
    QColor latencyColor() const;
    TransportRowsModel* rows() { return &_rows; }

signals:
    void changed();

private:
    std::optional<ConnectionProfile> _active;
    QList<ConnectionProfile> _profiles;
    std::optional<TransportHealthStatus> _health;
    bool _monitoring = false;
    TransportRowsModel _rows{this};
};

} // namespace lumora
