#pragma once

#include "core/utils/clock.h"
#include "features/connection/data/health_check_config.h"
#include "features/connection/domain/transport_health_status.h"

#include <QObject>

#include <optional>

namespace lumora {

// Probes the server with a plain TCP connect at a fixed interval while a multi-profile
// connection is up, and reports every check on `healthReported`.
class TransportHealthMonitor final : public QObject {
    Q_OBJECT
public:
    // `probePort` is 443 in production; tests point it at their own listeners.
    explicit TransportHealthMonitor(Clock& clock, quint16 probePort = 443, QObject* parent = nullptr);
    ~TransportHealthMonitor() override;

    void startMonitoring(HealthCheckConfig config, const QString& host);
    void stopMonitoring();
    QCoro::Task<TransportHealthStatus> checkHealth();
    bool isMonitoring() const { return _timer.isActive(); }

signals:
    void healthReported(lumora::TransportHealthStatus status);
    void monitoringChanged(bool monitoring);

private:
    QCoro::Task<> runCheck();

    Clock& _clock;
    quint16 _probePort;
    ScopedTimer _timer;
    std::optional<HealthCheckConfig> _config;
    std::optional<QString> _target;
    int _consecutiveFailures = 0;
    // A check started before a stop or restart must not count or report.
    quint64 _session = 0;
};

} // namespace lumora
