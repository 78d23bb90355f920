/*
 * Brings up a WireGuard or AmneziaWG tunnel through the system plugin and turns the plugin's stage
 * reports into tunnel statuses. connect checks the config, starts the tunnel and waits in
 * awaitConnected for onStage to report a settling status. Once connected, a one-second ticker
 * sends the peer's counters to listeners. The engine may be destroyed during a co_await, so code
 * that touches members after one first checks a QPointer to itself.
 */
#include "core/tunnel/engines/wireguard_engine.h"

#include "core/tunnel/tunnel_probe.h"
#include "core/tunnel/wg_config_safety.h"

#include <QLoggingCategory>
#include <QPointer>

#include <coroutine>
#include <exception>

namespace lumora {

Q_LOGGING_CATEGORY(lcWireGuard, "lumora.tunnel.wireguard")

namespace {
const QString interfaceName = QStringLiteral("wg0");
const QString providerBundleId = QStringLiteral("com.lumoravpn.app");
constexpr milliseconds handshakeLimit{8000};
// A probe's own limit; its caller may give up sooner.
constexpr milliseconds probeLimit{2000};

AppError connectFailed(QString message)
{
    return AppError{QStringLiteral("TUNNEL_CONNECT_FAILED"), std::move(message), {}};
}

// Resolves with the first settling status the engine reports: connected, failed or disconnected.
struct Settling {
    // Set once and then kept: after connecting, failed, connected it still holds failed.
    std::optional<TunnelStatus> status;
    std::coroutine_handle<> waiter;

    void offer(TunnelStatus s)
    {
        if (status || (s != TunnelStatus::connected && s != TunnelStatus::failed && s != TunnelStatus::disconnected))
            return;
        // Stored before the waiter resumes, because await_resume reads it right away.
        status = s;
        // The handle is taken out before the call, so a status that arrives while the waiter runs
        // can't resume it a second time.
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }
    // Lets a waiter the time limit gave up on finish.
    void abandon()
    {
        if (status)
            return;
        // Without some status the suspended nextSettling would never finish, and its frame would
        // keep its share of this object.
        status = TunnelStatus::disconnected;
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }
    // Owns nothing: GCC 12 destroys a co_await operand twice.
    struct Awaiter {
        // A plain pointer is enough: the frame of nextSettling holds a shared_ptr to the same
        // object for as long as it waits.
        Settling* settling;
        // Skips the suspension when a status came in before the wait began; nothing would resume
        // the waiter later.
        bool await_ready() const { return settling->status.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { settling->waiter = h; }
        TunnelStatus await_resume() { return *settling->status; }
    };
};

QCoro::Task<TunnelStatus> nextSettling(std::shared_ptr<Settling> settling)
{
    co_return co_await Settling::Awaiter{settling.get()};
}
} // namespace

WireGuardEngine::WireGuardEngine(std::shared_ptr<WireGuardTunnelPlugin> plugin, Clock& clock, QObject* parent)
    : TunnelEngine(parent), _plugin(std::move(plugin)), _clock(clock)
{
    QObject::connect(_plugin.get(), &WireGuardTunnelPlugin::stageReported, this, &WireGuardEngine::onStage);
}

WireGuardEngine::~WireGuardEngine() = default;

QCoro::Task<Result<void>> WireGuardEngine::setProtocol(VpnProtocol) { co_return Success(); }

// Values go into the text just as they are, so connect runs rejectReason on the config before it
// calls this.
QString WireGuardEngine::buildWgQuickConfig(const TunnelConfig& config)
{
    QString text;
    text += QStringLiteral("[Interface]\n");
    text += QStringLiteral("PrivateKey = %1\n").arg(config.privateKey);
    text += QStringLiteral("Address = %1\n").arg(config.tunnelIp);
    text += QStringLiteral("DNS = %1\n").arg(wg_config_safety::dnsWithFallback(config.dns));
    text += QStringLiteral("\n");
    text += QStringLiteral("[Peer]\n");
    text += QStringLiteral("PublicKey = %1\n").arg(config.serverPublicKey);
    text += QStringLiteral("Endpoint = %1:%2\n").arg(config.serverAddress).arg(config.serverPort);
    text += QStringLiteral("AllowedIPs = %1\n").arg(wg_config_safety::allowedIpsWithIpv6(config.allowedIps));
    text += QStringLiteral("PersistentKeepalive = %1\n").arg(config.persistentKeepalive);
    return text;
}

// Several stages share one status: denied and noConnection both become failed, which ends the wait
// in awaitConnected early. Stages mapped to connecting or reconnecting leave it waiting.
TunnelStatus WireGuardEngine::mapStage(WireGuardStage stage)
{
    switch (stage) {
    case WireGuardStage::connected: return TunnelStatus::connected;
    case WireGuardStage::connecting:
    case WireGuardStage::waitingForConnection:
    case WireGuardStage::authenticating:
    case WireGuardStage::preparing: return TunnelStatus::connecting;
    case WireGuardStage::reconnect: return TunnelStatus::reconnecting;
    case WireGuardStage::disconnecting:
    case WireGuardStage::exiting: return TunnelStatus::disconnecting;
    case WireGuardStage::denied:
    case WireGuardStage::noConnection: return TunnelStatus::failed;
    case WireGuardStage::disconnected: return TunnelStatus::disconnected;
    }
    return TunnelStatus::disconnected;
}

QCoro::Task<Result<void>> WireGuardEngine::connect(TunnelConfig config)
{
    QPointer<WireGuardEngine> self(this);
    // The plugin would hand these values to wg-quick, which runs some keys as root commands.
    if (const auto reason = wg_config_safety::rejectReason(config)) {
        setStatus(TunnelStatus::failed);
        co_return Failure{connectFailed(*reason)};
    }
    // Never plain WireGuard under the AmneziaWG name: without real values the attempt fails.
    if (config.obfuscation) {
        // Two cases end here: values that break the rules of check(), with its message, and values
        // that are all still at their defaults, with a message of its own.
        const Result<void> checked = config.obfuscation->check();
        if (checked.isFailure() || config.obfuscation->isDefault()) {
            setStatus(TunnelStatus::failed);
            co_return Failure{connectFailed(
                checked.isFailure() ? checked.error().message
                                    : QStringLiteral("El perfil AmneziaWG no trae valores de ofuscación; no se conecta como WireGuard sin ofuscar."))};
        }
    }
    // Stays null unless something throws; the code after the try block tells the two cases apart
    // by that.
    QString error;
    try {
        if (!_initialized) {
            co_await _plugin->initialize(interfaceName);
            if (!self)
                co_return Failure{connectFailed(QStringLiteral("Motor WireGuard cerrado."))};
            // Set only after initialize returned, so a connect whose initialize threw runs it
            // again next time.
            _initialized = true;
        }
        // Must come before awaitConnected, which returns true at once for a connected status: one
        // left from an earlier connection would pass for this one.
        setStatus(TunnelStatus::connecting);
        // Stored before the start, so a probe made as soon as the tunnel is up asks this config's
        // targets and not the previous ones.
        _probeTargets = TunnelProbe::targetsFor(config);
        const QString endpoint = QStringLiteral("%1:%2").arg(config.serverAddress).arg(config.serverPort);
        if (config.obfuscation)
            co_await _plugin->startObfuscatedTunnel(endpoint, buildWgQuickConfig(config), *config.obfuscation);
        else
            co_await _plugin->startTunnel(endpoint, buildWgQuickConfig(config), providerBundleId);
        if (!self)
            co_return Failure{connectFailed(QStringLiteral("Motor WireGuard cerrado."))};
        const bool up = co_await awaitConnected();
        if (!self)
            co_return Failure{connectFailed(QStringLiteral("Motor WireGuard cerrado."))};
        if (up)
            co_return Success();
    } catch (const std::exception& e) {
        // A catch block can't contain co_await, so only the text is kept here and the failure is
        // handled below.
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return Failure{connectFailed(error)};
    if (!error.isNull()) {
        qCWarning(lcWireGuard) << "connect failed:" << error;
        setStatus(TunnelStatus::failed);
        co_return Failure{connectFailed(error)};
    }
    // The tunnel was started but did not come up, so it is stopped first. Failed is set
    // afterwards, so that a disconnected stage reported during the stop does not remain as the
    // result.
    co_await disconnect();
    if (self)
        setStatus(TunnelStatus::failed);
    co_return Failure{AppError{QStringLiteral("TUNNEL_HANDSHAKE_TIMEOUT"),
                               QStringLiteral("WireGuard no completó el handshake (posible bloqueo de red/DPI)."),
                               {}}};
}

QCoro::Task<bool> WireGuardEngine::awaitConnected()
{
    // The plugin may report connected while the start call is still running; that signal is over
    // by now, and waiting for it would end in a time-out.
    if (_status == TunnelStatus::connected)
        co_return true;
    // Shared by the signal handler and the waiting coroutine, either of which may be the last to
    // use it.
    auto settling = std::make_shared<Settling>();
    const auto link = QObject::connect(this, &TunnelEngine::statusChanged, this,
                                       [settling](TunnelStatus s) { settling->offer(s); });
    QPointer<WireGuardEngine> self(this);
    const auto outcome = co_await _clock.withTimeout(nextSettling(settling), handshakeLimit);
    // If the engine is gone, Qt has already removed its connections.
    if (self)
        QObject::disconnect(link);
    // Does nothing when a status has settled; after a time-out it lets nextSettling finish.
    settling->abandon();
    // Failed and disconnected end the wait early but still give false.
    co_return outcome == TunnelStatus::connected;
}

// Sets no status itself: that follows from the stages the plugin reports to onStage. A failed stop
// is only logged, so callers such as connect can go on with their own result.
QCoro::Task<> WireGuardEngine::disconnect()
{
    try {
        co_await _plugin->stopTunnel();
    } catch (const std::exception& e) {
        qCWarning(lcWireGuard) << "stop failed:" << e.what();
    }
}

QCoro::Task<> WireGuardEngine::recover()
{
    try {
        co_await _plugin->recover(interfaceName);
    } catch (const std::exception& e) {
        qCWarning(lcWireGuard) << "recovery failed:" << e.what();
    }
}

QCoro::Task<std::optional<TrafficReading>> WireGuardEngine::readTraffic()
{
    if (_status != TunnelStatus::connected)
        co_return std::nullopt;
    std::optional<WireGuardPeerTraffic> traffic;
    try {
        traffic = co_await _plugin->peerTraffic();
    } catch (const std::exception&) {
    }
    // A call that threw and a peer without counters look the same to the caller: no reading.
    if (!traffic)
        co_return std::nullopt;
    co_return TrafficReading{.received = traffic->received, .latestHandshake = traffic->latestHandshake};
}

QCoro::Task<bool> WireGuardEngine::probeTraffic()
{
    if (_status != TunnelStatus::connected)
        co_return false;
    co_return co_await TunnelProbe::ask(_probeTargets, _clock, probeLimit);
}

QCoro::Task<> WireGuardEngine::refreshPath()
{
    if (_status != TunnelStatus::connected)
        co_return;
    try {
        co_await _plugin->refreshEndpoint();
    } catch (const std::exception& e) {
        qCWarning(lcWireGuard) << "endpoint refresh failed:" << e.what();
    }
}

// Ends the samples and stops listening to the plugin, so later stages change nothing here. It does
// not stop the tunnel; disconnect does that.
void WireGuardEngine::dispose()
{
    stopStatsTicker();
    QObject::disconnect(_plugin.get(), nullptr, this, nullptr);
}

// Reconnecting and disconnecting leave the ticker and the start time alone. The ticker then sends
// nothing, and a tunnel that comes back from reconnecting goes on with its old duration.
void WireGuardEngine::onStage(WireGuardStage stage)
{
    setStatus(mapStage(stage));
    if (_status == TunnelStatus::connected)
        startStatsTicker();
    else if (_status == TunnelStatus::disconnected || _status == TunnelStatus::failed)
        stopStatsTicker();
}

void WireGuardEngine::setStatus(TunnelStatus status)
{
    _status = status;
    emit statusChanged(status);
}

void WireGuardEngine::startStatsTicker()
{
    // Kept if already set, so a repeated connected stage does not restart the duration.
    if (!_connectedSince)
        _connectedSince = _clock.now();
    if (_statsTicker.isActive())
        return;
    _statsTicker = ScopedTimer(_clock, milliseconds(1000), true, [this] {
        if (_status == TunnelStatus::connected)
            _tasks.start(emitSample());
    });
}

void WireGuardEngine::stopStatsTicker()
{
    _statsTicker.cancel();
    // The next connection counts from zero, and a sample still waiting for its counters finds no
    // start time and is dropped.
    _connectedSince.reset();
}

QCoro::Task<> WireGuardEngine::emitSample()
{
    QPointer<WireGuardEngine> self(this);
    // Read before the plugin is asked, so a slow answer does not lengthen the reported duration.
    const QDateTime at = _clock.now();
    // Real counters where the tunnel service has them; "0 B" while traffic flows would be wrong.
    std::optional<WireGuardTransfer> transfer;
    try {
        transfer = co_await _plugin->transfer();
    } catch (const std::exception&) {
    }
    // The tunnel may have gone down, or the engine away, while the counters were fetched.
    if (!self || _status != TunnelStatus::connected || !_connectedSince)
        co_return;
    // Connected at 12:00:00 and sampled at 12:00:05 gives a duration of 5000 ms. If the counters
    // could not be read, both byte values are 0 but the sample still goes out, so the duration
    // keeps moving.
    emit statsSampled(ByteStats{.bytesIn = transfer ? transfer->received : 0,
                                .bytesOut = transfer ? transfer->sent : 0,
                                .duration = milliseconds(_connectedSince->msecsTo(at))});
}

} // namespace lumora
