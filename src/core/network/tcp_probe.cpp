#include "core/network/tcp_probe.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <coroutine>
#include <memory>
#include <optional>

namespace lumora {

namespace {
struct Probe {
    std::optional<TcpProbeOutcome> outcome;
    std::coroutine_handle<> waiter;
    QElapsedTimer stopwatch;

    void settle(TcpProbeOutcome::Kind kind, QString error = {})
    {
        // Later events are ignored, so the coroutine is resumed at most once.
        if (outcome)
            return;
        // Stored before resuming, because await_resume reads it. The elapsed time comes from the
        // stopwatch, not from the Clock that drives the limit.
        outcome = TcpProbeOutcome{kind, milliseconds(stopwatch.elapsed()), std::move(error)};
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }

    // Owns nothing: GCC 12 destroys a co_await operand twice.
    struct Awaiter {
        Probe* probe;
        // If an event settled the probe before the await, there is no suspension; otherwise
        // nothing would be left to wake it.
        bool await_ready() const { return probe->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { probe->waiter = h; }
        TcpProbeOutcome await_resume() { return *probe->outcome; }
    };
};
} // namespace

QCoro::Task<TcpProbeOutcome> probeTcp(QString host, quint16 port, Clock& clock, milliseconds limit,
                                      CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return TcpProbeOutcome{TcpProbeOutcome::Kind::cancelled, milliseconds(0), {}};
    auto probe = std::make_shared<Probe>();
    auto socket = std::make_unique<QTcpSocket>();
    probe->stopwatch.start();
    QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(),
                     [probe] { probe->settle(TcpProbeOutcome::Kind::connected); });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(), [probe, s = socket.get()] {
        probe->settle(TcpProbeOutcome::Kind::failed, s->errorString());
    });
    ScopedTimer limitTimer(clock, limit, false, [probe] { probe->settle(TcpProbeOutcome::Kind::timedOut); });
    const CancelToken::Registration woken =
        cancel.onCancel([probe] { probe->settle(TcpProbeOutcome::Kind::cancelled); });
    socket->connectToHost(host, port);
    const TcpProbeOutcome outcome = co_await Probe::Awaiter{probe.get()};
    limitTimer.cancel();
    socket->disconnect();
    socket->abort();
    // We may be inside one of the socket's own signals.
    socket.release()->deleteLater();
    co_return outcome;
}

} // namespace lumora
