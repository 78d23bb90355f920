#include "features/connection/domain/transport_health_monitor.h"

#include "core/network/tcp_probe.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace lumora {

Q_LOGGING_CATEGORY(lcHealth, "lumora.connection.health")

TransportHealthMonitor::TransportHealthMonitor(Clock& clock, quint16 probePort, QObject* parent)
    : QObject(parent), _clock(clock), _probePort(probePort)
{
}

TransportHealthMonitor::~TransportHealthMonitor() = default;

void TransportHealthMonitor::startMonitoring(HealthCheckConfig config, const QString& host)
{
    stopMonitoring();
    // The backend is expected to send positive values; anything else falls back to the defaults.
    const HealthCheckConfig defaults;
    if (config.intervalSeconds <= 0)
        config.intervalSeconds = defaults.intervalSeconds;
    if (config.timeoutSeconds <= 0)
        config.timeoutSeconds = defaults.timeoutSeconds;
    _config = config;
    static const QRegularExpression prefixLength(QStringLiteral("/\\d{1,3}$"));
    _target = QString(host).remove(prefixLength);
    _consecutiveFailures = 0;
    qCInfo(lcHealth).noquote() << "Health monitor started: server=" + host;
    _checks.start(runCheck());
    _timer = ScopedTimer(_clock, std::chrono::seconds(config.intervalSeconds), true,
                         [this] { _checks.start(runCheck()); });
    emit monitoringChanged(true);
}

void TransportHealthMonitor::stopMonitoring()
{
    const bool wasMonitoring = isMonitoring();
    _checks.cancel();
    _timer.cancel();
    _consecutiveFailures = 0;
    _config.reset();
    _target.reset();
    if (wasMonitoring)
        emit monitoringChanged(false);
}

QCoro::Task<> TransportHealthMonitor::runCheck()
{
    const CancelToken cancel = _checks.token();
    const TransportHealthStatus status = co_await check(cancel);
    if (!cancel.isCancelled())
        emit healthReported(status);
}

QCoro::Task<TransportHealthStatus> TransportHealthMonitor::checkHealth() { return check(_checks.token()); }

QCoro::Task<TransportHealthStatus> TransportHealthMonitor::check(CancelToken cancel)
{
    if (!_target || !_config)
        co_return TransportHealthStatus{false, -1, 100, _consecutiveFailures};
    const HealthCheckConfig config = *_config;
    const milliseconds limit = std::chrono::seconds(config.timeoutSeconds);
    const TcpProbeOutcome outcome = co_await probeTcp(*_target, _probePort, _clock, limit, cancel);
    // Stopped, restarted or gone meanwhile: this check counts for nothing.
    if (cancel.isCancelled())
        co_return TransportHealthStatus{false, -1, 100, 0};
    if (outcome.kind == TcpProbeOutcome::Kind::connected) {
        _consecutiveFailures = 0;
        co_return TransportHealthStatus{true, int(outcome.elapsed.count()), 0, 0};
    }
    const int failures = ++_consecutiveFailures;
    const int latency = outcome.kind == TcpProbeOutcome::Kind::timedOut ? int(limit.count())
                                                                        : int(outcome.elapsed.count());
    co_return TransportHealthStatus{failures < config.failThreshold, latency, 100, failures};
}

} // namespace lumora
