#include "core/platform/wireguard/tunnel_service_vless.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>

namespace lumora {

Q_LOGGING_CATEGORY(lcVlessClient, "lumora.tunnel.vless.service")

namespace {
const QString vlessServiceName = QStringLiteral("com.lumoravpn.Tunnel1");
const QString vlessObjectPath = QStringLiteral("/com/lumoravpn/Tunnel1");
const QString vlessInterfaceName = QStringLiteral("com.lumoravpn.Tunnel1");
// StartVless may wait for a polkit password prompt.
constexpr int startLimitMs = 5 * 60 * 1000;

QDBusMessage vlessCall(const QString& method)
{
    return QDBusMessage::createMethodCall(vlessServiceName, vlessObjectPath, vlessInterfaceName, method);
}

QDBusMessage busCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

QString vlessText(const char* source) { return QCoreApplication::translate("TunnelServiceVless", source); }

AppError vlessRefusal(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    QString message = reply.errorMessage();
    if (name == QLatin1String("com.lumoravpn.Tunnel1.Error.NotAuthorized")
        || name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        message = vlessText(QT_TRANSLATE_NOOP("TunnelServiceVless", "You are not authorized to connect the VPN on this computer."));
    else if (name == QLatin1String("com.lumoravpn.Tunnel1.Error.Busy"))
        message = vlessText(QT_TRANSLATE_NOOP("TunnelServiceVless", "Another user of this computer is connected to the VPN."));
    return AppError{QStringLiteral("XRAY_START_FAILED"), message, nlohmann::json{{"dbus_error", name.toStdString()}}};
}

bool vlessServiceAbsent(const QString& errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
        || errorName == QLatin1String("com.lumoravpn.Tunnel1.Error.Unavailable");
}
} // namespace

TunnelServiceVless::TunnelServiceVless(QDBusConnection bus) : _bus(std::move(bus))
{
    _serviceWatcher.setConnection(_bus);
    _serviceWatcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    _serviceWatcher.addWatchedService(vlessServiceName);
    connect(&_serviceWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &TunnelServiceVless::onServiceGone);
}

TunnelServiceVless::~TunnelServiceVless()
{
    if (_subscribed)
        _bus.disconnect(vlessServiceName, vlessObjectPath, vlessInterfaceName, QStringLiteral("VlessEnded"), this,
                        SLOT(onVlessEnded(QString)));
}

// Running, or started on demand by the bus.
QCoro::Task<bool> TunnelServiceVless::serviceReachable()
{
    QPointer<TunnelServiceVless> self(this);
    if (!_bus.isConnected())
        co_return false;
    QDBusMessage running = busCall(QStringLiteral("NameHasOwner"));
    running << vlessServiceName;
    const QDBusMessage owner = co_await _bus.asyncCall(running);
    if (!self)
        co_return false;
    if (owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool())
        co_return true;
    const QDBusMessage names = co_await _bus.asyncCall(busCall(QStringLiteral("ListActivatableNames")));
    co_return self && names.arguments().value(0).toStringList().contains(vlessServiceName);
}

QCoro::Task<SystemWideCore::Outcome> TunnelServiceVless::start(TunnelConfig config)
{
    QPointer<TunnelServiceVless> self(this);
    if (!config.xray || !co_await serviceReachable())
        co_return Outcome{.unavailable = true};
    if (!self)
        co_return Outcome{.unavailable = true};
    if (!_subscribed)
        _subscribed = _bus.connect(vlessServiceName, vlessObjectPath, vlessInterfaceName, QStringLiteral("VlessEnded"),
                                   this, SLOT(onVlessEnded(QString)));
    // The profile's resolver when it names one by address; else the service's default.
    const QString dns = config.dns.section(QLatin1Char(','), 0, 0).trimmed();
    QDBusMessage call = vlessCall(QStringLiteral("StartVless"));
    call << config.serverAddress << uint(config.serverPort) << config.xray->uuid << config.xray->sni << QString()
         << config.xray->path << config.xray->fingerprint << (QHostAddress(dns).isNull() ? QString() : dns);
    const QDBusMessage reply = co_await _bus.asyncCall(call, startLimitMs);
    if (!self)
        co_return Outcome{.unavailable = true};
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        qCInfo(lcVlessClient) << "the tunnel service did not start VLESS:" << reply.errorName();
        if (vlessServiceAbsent(reply.errorName()))
            co_return Outcome{.unavailable = true};
        co_return Outcome{.error = vlessRefusal(reply)};
    }
    _up = true;
    const QString path = reply.arguments()[0].toString();
    const auto dialect = reply.arguments()[1].toString() == QLatin1String("v2ray") ? XrayBinary::Dialect::v2ray
                                                                                   : XrayBinary::Dialect::xray;
    co_return Outcome{.core = XrayBinary{path, dialect}};
}

QCoro::Task<> TunnelServiceVless::stop()
{
    if (!std::exchange(_up, false))
        co_return;
    co_await _bus.asyncCall(vlessCall(QStringLiteral("Stop")));
}

void TunnelServiceVless::onVlessEnded(const QString& reason)
{
    if (!std::exchange(_up, false))
        return;
    emit ended(reason);
}

void TunnelServiceVless::onServiceGone()
{
    if (!std::exchange(_up, false))
        return;
    emit ended(vlessText(QT_TRANSLATE_NOOP("TunnelServiceVless", "The LumoraVPN tunnel service stopped and the tunnel went down.")));
}

} // namespace lumora
