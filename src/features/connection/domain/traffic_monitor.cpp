#include "features/connection/domain/traffic_monitor.h"

#include <QLoggingCategory>

namespace lumora {

Q_LOGGING_CATEGORY(lcTraffic, "lumora.connection.traffic")

namespace {
bool progressed(const std::optional<TrafficReading>& before, const TrafficReading& now)
{
    if (!before)
        return false;
    if (now.received > before->received)
        return true;
    return now.latestHandshake && (!before->latestHandshake || *now.latestHandshake > *before->latestHandshake);
}
} // namespace

TrafficMonitor::TrafficMonitor(Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {}

void TrafficMonitor::watch(TunnelEngine* engine)
{
    stop();
    if (!engine || !engine->showsTraffic())
        return;
    _engine = engine;
    _lastEvidence = _clock.now();
    _ticker = ScopedTimer(_clock, sampleInterval, true, [this] {
        if (!_sampling)
            _tasks.start(sample(_tasks.token()));
    });
    _tasks.start(sample(_tasks.token()));
}

void TrafficMonitor::stop()
{
    _tasks.cancel();
    _ticker.cancel();
    _engine = nullptr;
    _sampling = false;
    _probing = false;
    _probeFailed = false;
    _probesAnswer = false;
    _last.reset();
    _signal = Signal::crossing;
}

void TrafficMonitor::checkNow()
{
    if (!_engine)
        return;
    qCInfo(lcTraffic) << "checking the tunnel now";
    // Whatever crossed before says nothing about now: the tunnel must show traffic afresh.
    _lastEvidence = _clock.now().addMSecs(-quietLimit.count());
    _probeFailed = false;
    if (!_sampling)
        _tasks.start(sample(_tasks.token()));
}

QCoro::Task<> TrafficMonitor::sample(CancelToken cancel)
{
    QPointer<TunnelEngine> engine = _engine;
    if (!engine)
        co_return;
    _sampling = true;
    const auto read = co_await _clock.withTimeout(engine->readTraffic(), probeLimit, cancel);
    if (cancel.isCancelled())
        co_return;
    _sampling = false;
    const std::optional<TrafficReading> reading = read.value_or(std::nullopt);
    if (reading) {
        const bool moved = progressed(_last, *reading);
        _last = reading;
        if (moved && _signal == Signal::crossing) {
            sawTraffic();
            co_return;
        }
        // Lost, what arrives may be the server's keepalive while nothing of ours reaches it:
        // only an answered probe, a round trip, gives the signal back. It runs at once. (A far
        // side that never answered a probe leaves the counter as the only evidence there is.)
        if (moved && !_probesAnswer) {
            sawTraffic();
            co_return;
        }
        if (moved) {
            if (!_probing)
                _tasks.start(probe(cancel));
            co_return;
        }
    }
    judge();
    // Probes start from samples alone, at most one a second, however fast they fail.
    if (_lastEvidence.msecsTo(_clock.now()) >= quietLimit.count() && !_probing)
        _tasks.start(probe(cancel));
}

void TrafficMonitor::judge()
{
    const milliseconds bound = _probesAnswer ? lostAfter : unansweredLostAfter;
    if (_probeFailed && _lastEvidence.msecsTo(_clock.now()) >= bound.count())
        setSignal(Signal::lost);
}

QCoro::Task<> TrafficMonitor::probe(CancelToken cancel)
{
    QPointer<TunnelEngine> engine = _engine;
    if (!engine)
        co_return;
    _probing = true;
    const std::optional<bool> answered = co_await _clock.withTimeout(engine->probeTraffic(), probeLimit, cancel);
    if (cancel.isCancelled())
        co_return;
    _probing = false;
    if (answered.value_or(false)) {
        _probesAnswer = true;
        sawTraffic();
        co_return;
    }
    _probeFailed = true;
    judge();
}

void TrafficMonitor::sawTraffic()
{
    _lastEvidence = _clock.now();
    _probeFailed = false;
    setSignal(Signal::crossing);
}

void TrafficMonitor::setSignal(Signal signal)
{
    if (signal == _signal)
        return;
    _signal = signal;
    qCInfo(lcTraffic) << "signal" << (signal == Signal::lost ? "lost" : "back");
    emit signalChanged(signal);
}

} // namespace lumora
