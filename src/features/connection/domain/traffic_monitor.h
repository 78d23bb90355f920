#pragma once

#include "core/tunnel/tunnel_engine.h"
#include "core/utils/clock.h"
#include "core/utils/task_scope.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <optional>

namespace lumora {

// Watches whether traffic crosses the tunnel of one engine: its receive counter (and handshake)
// once a second, and, only while that counter is quiet, a small probe through the tunnel. A
// tunnel quiet for `lostAfter` whose probes fail has lost its signal; an answered probe gives it
// back (what arrives meanwhile is probed at once: the server's keepalives cross while nothing
// of ours may reach it). Until the far side has answered a probe at all, failed ones count only
// after a longer quiet, and arrivals are the evidence.
class TrafficMonitor final : public QObject {
    Q_OBJECT
public:
    enum class Signal { crossing, lost };
    Q_ENUM(Signal)

    static constexpr milliseconds sampleInterval{1000};
    // Quiet this long, the tunnel is probed.
    static constexpr milliseconds quietLimit{2000};
    static constexpr milliseconds probeLimit{2000};
    // Quiet this long with a probe failed, the signal is lost.
    static constexpr milliseconds lostAfter{5000};
    // The same while no probe has been answered on this tunnel yet (a server that answers no
    // probe at all): long enough for the keepalive WireGuard sends back for what it received.
    static constexpr milliseconds unansweredLostAfter{15000};

    explicit TrafficMonitor(Clock& clock, QObject* parent = nullptr);

    // Starts afresh on `engine`, counting it as crossing; an engine that shows no traffic is not watched.
    void watch(TunnelEngine* engine);
    void stop();
    // Looks at once (after a resume or a network change), as if the tunnel had just gone quiet.
    void checkNow();

    bool isWatching() const { return _engine != nullptr; }
    TunnelEngine* engine() const { return _engine; }
    Signal signal() const { return _signal; }
    // When traffic last proved the tunnel alive.
    QDateTime lastEvidence() const { return _lastEvidence; }

signals:
    void signalChanged(lumora::TrafficMonitor::Signal signal);

private:
    QCoro::Task<> sample(CancelToken cancel);
    QCoro::Task<> probe(CancelToken cancel);
    void sawTraffic();
    void judge();
    void setSignal(Signal signal);

    Clock& _clock;
    QPointer<TunnelEngine> _engine;
    ScopedTimer _ticker;
    bool _sampling = false;
    bool _probing = false;
    bool _probeFailed = false;
    // Whether this tunnel's far side has answered a probe: only then is a failed one telling.
    bool _probesAnswer = false;
    std::optional<TrafficReading> _last;
    QDateTime _lastEvidence;
    Signal _signal = Signal::crossing;
    // Readings and probes of the current watch; stop cancels them.
    TaskScope _tasks;
};

} // namespace lumora
