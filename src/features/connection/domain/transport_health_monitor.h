#pragma once

#include "core/utils/clock.h"
#include "core/utils/task_scope.h"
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
    QCoro::Task<TransportHealthStatus> check(CancelToken cancel);

    Clock& _clock;
    quint16 _probePort;
    ScopedTimer _timer;
    std::optional<HealthCheckConfig> _config;
    std::optional<QString> _target;
    int _consecutiveFailures = 0;
    // The checks under way; a stop or restart cancels them, so they neither count nor report.
    TaskScope _checks;
};

} // namespace lumora
