/*
 * Simulates a VPN tunnel with a clock and random draws. connect waits a delay chosen by protocol,
 * draws once to decide on failure, then starts a one-second timer whose tick grows the byte
 * counters behind statsSampled and readTraffic. connect and disconnect share one cancel scope, so
 * starting either ends the other's wait.
 */
#include "core/tunnel/engines/mock_tunnel_engine.h"

#include <QRandomGenerator>

namespace lumora {

namespace {
milliseconds connectDelay(VpnProtocol protocol)
{
    switch (protocol) {
    case VpnProtocol::wireguard: return milliseconds(800);
    case VpnProtocol::amneziaWg: return milliseconds(1500);
    case VpnProtocol::websocket: return milliseconds(2500);
    }
    return milliseconds(800);
}

// Compared with a strict "less than": a draw of 0.049 fails the connect, 0.05 lets it through.
constexpr double failureProbability = 0.05;
} // namespace

MockTunnelEngine::MockTunnelEngine(Clock& clock, Uniform uniform, QObject* parent)
    : TunnelEngine(parent), _clock(clock), _uniform(std::move(uniform))
{
    if (!_uniform)
        _uniform = [] { return QRandomGenerator::global()->generateDouble(); };
}

MockTunnelEngine::~MockTunnelEngine() = default;

QCoro::Task<Result<void>> MockTunnelEngine::setProtocol(VpnProtocol protocol)
{
    _protocol = protocol;
    co_return Success();
}

QCoro::Task<Result<void>> MockTunnelEngine::connect(TunnelConfig)
{
    // A disconnect, a newer connect or the engine's end cancels this one.
    _work.cancel();
    // Taken after the cancel, so that it belongs to this attempt and not to the one just ended.
    const CancelToken cancel = _work.token();
    setStatus(TunnelStatus::connecting);
    const bool slept = co_await _clock.sleep(connectDelay(_protocol), cancel);
    const AppError failed{QStringLiteral("TUNNEL_CONNECT_FAILED"), QStringLiteral("No se pudo establecer el túnel"), {}};
    // The status is left alone here: it belongs to the call that cancelled this wait.
    if (!slept)
        co_return Failure{failed};
    if (_uniform() < failureProbability) {
        setStatus(TunnelStatus::failed);
        co_return Failure{failed};
    }
    setStatus(TunnelStatus::connected);
    _startedAt = _clock.now();
    _bytesIn = 0;
    _bytesOut = 0;
    _timer = ScopedTimer(_clock, milliseconds(1000), true, [this] { tick(); });
    co_return Success();
}

QCoro::Task<> MockTunnelEngine::disconnect()
{
    _work.cancel();
    const CancelToken cancel = _work.token();
    setStatus(TunnelStatus::disconnecting);
    _timer.cancel();
    // A connect begun within these 300 ms keeps its own status instead of having it overwritten
    // with disconnected.
    if (!co_await _clock.sleep(milliseconds(300), cancel))
        co_return;
    setStatus(TunnelStatus::disconnected);
    _startedAt.reset();
}

void MockTunnelEngine::dispose()
{
    _work.cancel();
    _timer.cancel();
}

QCoro::Task<std::optional<TrafficReading>> MockTunnelEngine::readTraffic()
{
    if (_status != TunnelStatus::connected)
        co_return std::nullopt;
    co_return TrafficReading{.received = _bytesIn};
}

QCoro::Task<bool> MockTunnelEngine::probeTraffic() { co_return _status == TunnelStatus::connected; }

void MockTunnelEngine::setStatus(TunnelStatus status)
{
    _status = status;
    emit statusChanged(status);
}

void MockTunnelEngine::tick()
{
    if (_status != TunnelStatus::connected)
        return;
    // A draw of 0.5 adds 1,000,000 + 2,500,000 = 3,500,000 bytes received in this second.
    _bytesIn += 1'000'000 + draw(5'000'000);
    _bytesOut += 100'000 + draw(1'000'000);
    const milliseconds duration = _startedAt ? milliseconds(_startedAt->msecsTo(_clock.now())) : milliseconds(0);
    emit statsSampled(ByteStats{.bytesIn = _bytesIn, .bytesOut = _bytesOut, .duration = duration});
}

} // namespace lumora
