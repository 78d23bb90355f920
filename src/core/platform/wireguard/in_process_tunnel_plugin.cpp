/*
 * Adapts the Linux tunnel, held as a member, to the plugin interface: calls go straight to it and
 * its stage changes come back translated as stageReported. initialize() or recover() first clears
 * what an earlier run left, sharing one flag so that finished work is not repeated. Both ways of
 * starting meet in start(), which parses and checks the configuration before the tunnel is
 * touched. Failures are thrown as std::runtime_error and reach the caller when it awaits the task.
 */
#include "core/platform/wireguard/in_process_tunnel_plugin.h"

#include <QPointer>

#include <stdexcept>

namespace lumora {

namespace {
std::runtime_error inProcessFailure(const QString& message) { return std::runtime_error(message.toStdString()); }
} // namespace

InProcessTunnelPlugin::InProcessTunnelPlugin(Clock& clock, ProcessRunner& runner, LinuxWireGuardTunnel::Options options)
    : _tunnel(clock, runner, std::move(options))
{
    connect(&_tunnel, &LinuxWireGuardTunnel::stageChanged, this,
            [this](LinuxWireGuardTunnel::Stage stage) { emit stageReported(stageOf(stage)); });
}

WireGuardStage InProcessTunnelPlugin::stageOf(LinuxWireGuardTunnel::Stage stage)
{
    switch (stage) {
    case LinuxWireGuardTunnel::Stage::connecting: return WireGuardStage::connecting;
    case LinuxWireGuardTunnel::Stage::connected: return WireGuardStage::connected;
    case LinuxWireGuardTunnel::Stage::disconnecting: return WireGuardStage::disconnecting;
    case LinuxWireGuardTunnel::Stage::noConnection: return WireGuardStage::noConnection;
    case LinuxWireGuardTunnel::Stage::denied: return WireGuardStage::denied;
    case LinuxWireGuardTunnel::Stage::disconnected: return WireGuardStage::disconnected;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so the compiler
    // can warn when a new stage is left unmapped.
    return WireGuardStage::disconnected;
}

// The interface name the engine asks for ("wg0") is the users' own; ours is the tunnel's.
QCoro::Task<> InProcessTunnelPlugin::initialize(QString)
{
    // A missing facility is an error here, because the caller is about to use the tunnel;
    // recover() meets the same condition by quietly doing nothing.
    if (const QString why = LinuxWireGuardTunnel::missingFacility(); !why.isEmpty())
        throw inProcessFailure(why);
    co_await removeLeftoversOnce();
}

QCoro::Task<> InProcessTunnelPlugin::recover(QString)
{
    if (LinuxWireGuardTunnel::missingFacility().isEmpty())
        co_await removeLeftoversOnce();
}

QCoro::Task<> InProcessTunnelPlugin::removeLeftoversOnce()
{
    if (_leftoversRemoved)
        co_return;
    // The plugin may be destroyed while the removal is awaited, so the member is written only if
    // it still exists. The flag is set after the await: a removal that throws leaves it false, and
    // the next call tries again.
    QPointer<InProcessTunnelPlugin> self(this);
    co_await _tunnel.removeLeftovers();
    if (self)
        _leftoversRemoved = true;
}

QCoro::Task<> InProcessTunnelPlugin::startTunnel(QString serverAddress, QString configText, QString)
{
    co_await start(serverAddress, configText, std::nullopt);
}

QCoro::Task<> InProcessTunnelPlugin::startObfuscatedTunnel(QString serverAddress, QString configText,
                                                           AmneziaWgObfuscation obfuscation)
{
    if (const Result<void> checked = obfuscation.check(); checked.isFailure())
        throw inProcessFailure(checked.error().message);
    if (obfuscation.isDefault())
        throw inProcessFailure(QStringLiteral("Los valores de ofuscación son los de WireGuard sin ofuscar."));
    co_await start(serverAddress, configText, obfuscation);
}

QCoro::Task<> InProcessTunnelPlugin::start(QString serverAddress, QString configText,
                                           std::optional<AmneziaWgObfuscation> obfuscation)
{
    const auto settings = WireGuardSettings::parse(configText);
    if (settings.isFailure())
        throw inProcessFailure(settings.error().message);
    // The address is passed separately from the configuration text; the two must agree, or the
    // tunnel would lead somewhere other than the server the caller named.
    if (!settings.data().isEndpoint(serverAddress))
        throw inProcessFailure(QStringLiteral("Configuración WireGuard rechazada: el punto de conexión no coincide."));
    // The local network choice is read at this moment, so changing it later affects the next start
    // and not the running tunnel.
    co_await _tunnel.start(settings.data(), _allowLocalNetwork, obfuscation);
}

QCoro::Task<> InProcessTunnelPlugin::stopTunnel() { co_await _tunnel.stop(); }

QCoro::Task<std::optional<WireGuardTransfer>> InProcessTunnelPlugin::transfer()
{
    const auto counters = co_await _tunnel.transfer();
    if (!counters)
        co_return std::nullopt;
    co_return WireGuardTransfer{.received = counters->received, .sent = counters->sent};
}

QCoro::Task<std::optional<WireGuardPeerTraffic>> InProcessTunnelPlugin::peerTraffic()
{
    const auto traffic = co_await _tunnel.peerTraffic();
    if (!traffic)
        co_return std::nullopt;
    co_return peerTrafficOf(*traffic);
}

WireGuardPeerTraffic InProcessTunnelPlugin::peerTrafficOf(const LinuxWireGuardTunnel::PeerTraffic& traffic)
{
    WireGuardPeerTraffic out{.received = traffic.received, .sent = traffic.sent};
    // Without this test a 0 would become a date in 1970 and look like a very old handshake; the
    // field stays unset instead.
    if (traffic.latestHandshake > 0)
        out.latestHandshake = QDateTime::fromSecsSinceEpoch(traffic.latestHandshake);
    return out;
}

QCoro::Task<> InProcessTunnelPlugin::refreshEndpoint() { co_await _tunnel.refreshEndpoint(); }

} // namespace lumora
