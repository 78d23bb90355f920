/*
 * Drives the tunnel from an unprivileged process by sending D-Bus calls to the service and turning
 * its answers into results, stages or exceptions. initialize() finds the service and subscribes to
 * StageChanged, so it has to run before stages can arrive. The start and stop calls then go out as
 * messages, while progress comes back separately through onStageChanged(). Two flags tie this
 * together: _subscribed tells a service that stopped from one that was never there, and _tunnelUp
 * decides whether the loss of the service is worth reporting.
 */
#include "core/platform/wireguard/tunnel_service_plugin.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QPointer>

#include <stdexcept>

namespace lumora {

Q_LOGGING_CATEGORY(lcTunnelClient, "lumora.tunnel.service")

namespace {
const QString tunnelServiceName = QString::fromLatin1(TunnelServicePlugin::serviceName);
const QString tunnelObjectPath = QStringLiteral("/com/lumoravpn/Tunnel1");
const QString tunnelInterfaceName = QStringLiteral("com.lumoravpn.Tunnel1");
// Start returns once the service took the request; a polkit password prompt may come first.
constexpr int serviceStartLimitMs = 5 * 60 * 1000;

// Looks the text up at each call, so it follows the translators installed at that time. The
// context must equal the one in the QT_TRANSLATE_NOOP marks, or the extracted translations are not
// found.
QString tunnelServiceText(const char* source) { return QCoreApplication::translate("TunnelServicePlugin", source); }

QString serviceNotInstalled()
{
    return tunnelServiceText(QT_TRANSLATE_NOOP("TunnelServicePlugin", "The LumoraVPN tunnel service is not installed. Install the LumoraVPN package again."));
}

QString serviceStopped() { return tunnelServiceText(QT_TRANSLATE_NOOP("TunnelServicePlugin", "The LumoraVPN tunnel service stopped and the tunnel went down.")); }

std::runtime_error serviceFailure(const QString& message) { return std::runtime_error(message.toStdString()); }

QDBusMessage serviceCall(const QString& method)
{
    return QDBusMessage::createMethodCall(tunnelServiceName, tunnelObjectPath, tunnelInterfaceName, method);
}
} // namespace

TunnelServicePlugin::TunnelServicePlugin(QDBusConnection bus) : _bus(std::move(bus))
{
    _serviceWatcher.setConnection(_bus);
    _serviceWatcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    _serviceWatcher.addWatchedService(tunnelServiceName);
    // Only the loss of the name is watched. A service that dies cannot send a last StageChanged,
    // so this is how its end becomes known.
    connect(&_serviceWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &TunnelServicePlugin::onServiceGone);
}

TunnelServicePlugin::~TunnelServicePlugin()
{
    // These arguments must match those of the connect call in initialize(), since a D-Bus
    // subscription is identified by them.
    if (_subscribed)
        _bus.disconnect(tunnelServiceName, tunnelObjectPath, tunnelInterfaceName, QStringLiteral("StageChanged"), this,
                        SLOT(onStageChanged(QString, QString)));
}

std::optional<WireGuardStage> TunnelServicePlugin::stageNamed(const QString& name)
{
    static const std::pair<const char*, WireGuardStage> names[] = {
        {"connecting", WireGuardStage::connecting},       {"connected", WireGuardStage::connected},
        {"disconnecting", WireGuardStage::disconnecting}, {"disconnected", WireGuardStage::disconnected},
        {"noConnection", WireGuardStage::noConnection},   {"denied", WireGuardStage::denied},
    };
    // The match is exact, including case: "noConnection" is found, "noconnection" gives nullopt.
    for (const auto& [text, stage] : names) {
        if (name == QLatin1String(text))
            return stage;
    }
    return std::nullopt;
}

QString TunnelServicePlugin::explain(const QString& errorName, const QString& fromService) const
{
    // The bus gives the same error whether the service was never installed or has gone away.
    // Having subscribed proves that initialize() once found it, so the user is told that it
    // stopped and not to reinstall the package.
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return _subscribed ? serviceStopped() : serviceNotInstalled();
    // The bus also answers this when the service disconnects with a call still pending.
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        return serviceStopped();
    if (errorName == QLatin1String("com.lumoravpn.Tunnel1.Error.NotAuthorized")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        return tunnelServiceText(QT_TRANSLATE_NOOP("TunnelServicePlugin", "You are not authorized to connect the VPN on this computer."));
    if (errorName == QLatin1String("com.lumoravpn.Tunnel1.Error.InvalidObfuscation"))
        return tunnelServiceText(QT_TRANSLATE_NOOP("TunnelServicePlugin", "This computer's tunnel service refused the server's AmneziaWG settings."));
    // A service from before the AmneziaWG relay.
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        return tunnelServiceText(QT_TRANSLATE_NOOP("TunnelServicePlugin", "This computer's tunnel service cannot obfuscate the connection. Install the LumoraVPN package again."));
    if (errorName == QLatin1String("com.lumoravpn.Tunnel1.Error.Busy"))
        return tunnelServiceText(QT_TRANSLATE_NOOP("TunnelServicePlugin", "Another user of this computer is connected to the VPN."));
    // An error name not listed above keeps the service's own wording, which is not translated
    // here.
    return fromService;
}

QCoro::Task<> TunnelServicePlugin::initialize(QString)
{
    QPointer<TunnelServicePlugin> self(this);
    // Running, or started on demand by the bus.
    QDBusMessage running = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("NameHasOwner"));
    running << tunnelServiceName;
    QDBusMessage activatable = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("/org/freedesktop/DBus"),
                                                              QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("ListActivatableNames"));
    // Without a bus connection neither question below can be answered, so this ends like a missing
    // service.
    if (!_bus.isConnected())
        throw serviceFailure(serviceNotInstalled());
    const QDBusMessage owner = co_await _bus.asyncCall(running);
    if (!self)
        co_return;
    // An error reply counts as "not running", and value(0) gives an empty variant, hence false,
    // when there is no argument. Either way the second question is still asked.
    bool found = owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool();
    if (!found) {
        // A service that is not running yet is good enough if the bus can start it: the first
        // method call sent to it will do so.
        const QDBusMessage names = co_await _bus.asyncCall(activatable);
        // Each await can outlive the plugin. The pointer is checked again after both of them,
        // before any member is used.
        if (!self)
            co_return;
        found = names.arguments().value(0).toStringList().contains(tunnelServiceName);
    }
    if (!found)
        throw serviceFailure(serviceNotInstalled());
    // initialize() may be called again; a second subscription would deliver each stage twice. If
    // connecting fails the flag stays false and the next call tries once more.
    if (!_subscribed)
        _subscribed = _bus.connect(tunnelServiceName, tunnelObjectPath, tunnelInterfaceName, QStringLiteral("StageChanged"), this,
                                   SLOT(onStageChanged(QString, QString)));
}

QCoro::Task<> TunnelServicePlugin::startTunnel(QString serverAddress, QString configText, QString)
{
    QDBusMessage call = serviceCall(QStringLiteral("Start"));
    call << serverAddress << configText;
    // The order and types of the arguments are the method's D-Bus signature: two strings, then a
    // boolean.
    call << _allowLocalNetwork;
    co_await start(call);
}

QCoro::Task<> TunnelServicePlugin::startObfuscatedTunnel(QString serverAddress, QString configText,
                                                         AmneziaWgObfuscation obfuscation)
{
    QDBusMessage call = serviceCall(QStringLiteral("StartObfuscated"));
    // Wrapped in a QVariant, the whole list travels as one argument, the fourth, after the same
    // three that Start takes.
    call << serverAddress << configText << _allowLocalNetwork << QVariant::fromValue(obfuscation.toList());
    co_await start(call);
}

QCoro::Task<> TunnelServicePlugin::start(QDBusMessage call)
{
    // The limit is 5 * 60 * 1000 = 300,000 ms. The default D-Bus timeout, about 25 seconds, could
    // expire while the user is still typing the password.
    const QDBusMessage reply = co_await _bus.asyncCall(call, serviceStartLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // The raw error name goes to the log, because the exception carries only the text meant
        // for the user.
        qCWarning(lcTunnelClient) << "the tunnel service refused:" << reply.errorName() << reply.errorMessage();
        throw serviceFailure(explain(reply.errorName(), reply.errorMessage()));
    }
    // Set once the request is accepted, which may be before the tunnel is connected, so that
    // losing the service while it is still connecting is reported too.
    _tunnelUp = true;
}

QCoro::Task<> TunnelServicePlugin::stopTunnel()
{
    QPointer<TunnelServicePlugin> self(this);
    const QDBusMessage reply = co_await _bus.asyncCall(serviceCall(QStringLiteral("Stop")));
    if (!self)
        co_return;
    // Cleared for failed calls as well, and before the signal below: if the service disappears
    // afterwards, onServiceGone() stays silent and does not report a lost connection after a
    // requested stop.
    _tunnelUp = false;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // Nothing of ours is up when the service is gone: it tears down what it leaves behind.
        emit stageReported(WireGuardStage::disconnected);
        throw serviceFailure(explain(reply.errorName(), reply.errorMessage()));
    }
}

QCoro::Task<std::optional<WireGuardTransfer>> TunnelServicePlugin::transfer()
{
    const QDBusMessage reply = co_await _bus.asyncCall(serviceCall(QStringLiteral("Transfer")));
    // The argument count is checked before indexing. An error or a reply of another shape means
    // "no reading", not zero bytes and not an exception.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        co_return std::nullopt;
    co_return WireGuardTransfer{.received = qint64(reply.arguments()[0].toULongLong()),
                                .sent = qint64(reply.arguments()[1].toULongLong())};
}

QCoro::Task<std::optional<WireGuardPeerTraffic>> TunnelServicePlugin::peerTraffic()
{
    const QDBusMessage reply = co_await _bus.asyncCall(serviceCall(QStringLiteral("PeerTraffic")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 3)
        co_return std::nullopt;
    WireGuardPeerTraffic traffic{.received = qint64(reply.arguments()[0].toULongLong()),
                                 .sent = qint64(reply.arguments()[1].toULongLong())};
    // A time of 0 or less leaves the handshake unset, so it is not mistaken for one made in 1970.
    if (const qint64 handshake = reply.arguments()[2].toLongLong(); handshake > 0)
        traffic.latestHandshake = QDateTime::fromSecsSinceEpoch(handshake);
    co_return traffic;
}

QCoro::Task<> TunnelServicePlugin::refreshEndpoint()
{
    // A failure is only logged: the caller gets no exception, and neither the stage nor _tunnelUp
    // changes.
    const QDBusMessage reply = co_await _bus.asyncCall(serviceCall(QStringLiteral("RefreshEndpoint")));
    if (reply.type() != QDBusMessage::ReplyMessage)
        qCInfo(lcTunnelClient) << "the tunnel service did not set the endpoint again:" << reply.errorName();
}

void TunnelServicePlugin::onStageChanged(const QString& stage, const QString& reason)
{
    const auto known = stageNamed(stage);
    // A stage name this program does not know is dropped without touching the state, so listeners
    // keep the last known stage.
    if (!known)
        return;
    if (!reason.isEmpty())
        qCInfo(lcTunnelClient) << "tunnel" << stage << ":" << reason;
    // These three stages mean that no tunnel is up. The flag is cleared before the signal is
    // emitted, so a listener that reacts by calling back in finds the state current.
    if (*known == WireGuardStage::disconnected || *known == WireGuardStage::noConnection
        || *known == WireGuardStage::denied)
        _tunnelUp = false;
    emit stageReported(*known);
}

void TunnelServicePlugin::onServiceGone()
{
    // A service that exits while idle, or after its tunnel ended, is no news for the user.
    if (!_tunnelUp)
        return;
    qCWarning(lcTunnelClient) << serviceStopped();
    _tunnelUp = false;
    // Reported as noConnection and not as disconnected, because nobody asked for the tunnel to
    // end; stopTunnel() uses disconnected for the requested case.
    emit stageReported(WireGuardStage::noConnection);
}

} // namespace lumora
