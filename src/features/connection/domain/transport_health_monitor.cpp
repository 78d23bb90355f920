/*
 * Probes one host by TCP at a fixed interval and reports whether the transport still counts as
 * healthy. startMonitoring runs a check at once and then on every timer tick, and each check
 * tracks failures in a row before runCheck emits the result. Every start or stop raises a session
 * number, so a probe that outlives its session neither changes the failure count nor gets
 * reported.
 */
#include "features/connection/domain/transport_health_monitor.h"

#include "core/network/tcp_probe.h"
#include "core/utils/task.h"

#include <QLoggingCategory>
#include <QPointer>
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
    // Starting over a running session therefore emits monitoringChanged(false) before the final
    // true.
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
    // The timer first fires after a full interval, so this gives an early result.
    spawn(runCheck());
    _timer = ScopedTimer(_clock, std::chrono::seconds(config.intervalSeconds), true, [this] { spawn(runCheck()); });
    emit monitoringChanged(true);
}

void TransportHealthMonitor::stopMonitoring()
{
    const bool wasMonitoring = isMonitoring();
    ++_session;
    _timer.cancel();
    _consecutiveFailures = 0;
    _config.reset();
    _target.reset();
    if (wasMonitoring)
        emit monitoringChanged(false);
}

QCoro::Task<> TransportHealthMonitor::runCheck()
{
    QPointer<TransportHealthMonitor> self(this);
    const quint64 session = _session;
    const TransportHealthStatus status = co_await checkHealth();
    if (self && session == _session)
        emit healthReported(status);
}

QCoro::Task<TransportHealthStatus> TransportHealthMonitor::checkHealth()
{
    // Called while nothing is monitored: reported as unhealthy, with -1 as there is no latency to
    // give.
    if (!_target || !_config)
        co_return TransportHealthStatus{false, -1, 100, _consecutiveFailures};
    QPointer<TransportHealthMonitor> self(this);
    const quint64 session = _session;
    const HealthCheckConfig config = *_config;
    const milliseconds limit = std::chrono::seconds(config.timeoutSeconds);
    const TcpProbeOutcome outcome = co_await probeTcp(*_target, _probePort, _clock, limit);
    if (!self)
        co_return TransportHealthStatus{};
    const bool current = session == _session;
    if (outcome.kind == TcpProbeOutcome::Kind::connected) {
        if (current)
            _consecutiveFailures = 0;
        co_return TransportHealthStatus{true, int(outcome.elapsed.count()), 0, 0};
    }
    // A probe from an ended session computes a number for its own caller but leaves the shared
    // counter alone.
    const int failures = current ? ++_consecutiveFailures : _consecutiveFailures + 1;
    // A timeout reports the whole limit as latency, so 5 seconds gives 5000; other failures report
    // the time they took.
    const int latency = outcome.kind == TcpProbeOutcome::Kind::timedOut ? int(limit.count())
                                                                        : int(outcome.elapsed.count());
    // Single failures are tolerated: with a threshold of 3, the first two in a row still report
    // healthy and the third does not.
    co_return TransportHealthStatus{failures < config.failThreshold, latency, 100, failures};
}

} // namespace lumora
