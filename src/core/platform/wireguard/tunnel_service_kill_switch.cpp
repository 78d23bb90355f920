/*
 * Turns the kill switch on and off by calling the tunnel service over D-Bus and waiting for its
 * reply without blocking the event loop. No state is kept here: isEngaged() asks the service each
 * time. engage() and release() treat anything but a normal reply as a failure and pass it through
 * one helper, which maps the D-Bus error name to a translated text for the user.
 */
#include "core/platform/wireguard/tunnel_service_kill_switch.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QLoggingCategory>

namespace lumora {

Q_LOGGING_CATEGORY(lcKillSwitchClient, "lumora.killswitch.service")

namespace {
// Block may wait for a polkit password prompt.
constexpr int blockLimitMs = 5 * 60 * 1000;

QDBusMessage killSwitchCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("com.lumoravpn.Tunnel1"), QStringLiteral("/com/lumoravpn/Tunnel1"),
                                          QStringLiteral("com.lumoravpn.Tunnel1"), method);
}

// Looks the text up at run time. The context must equal the one in the QT_TRANSLATE_NOOP marks, or
// the translation is not found and the English source is shown.
QString killSwitchText(const char* source) { return QCoreApplication::translate("TunnelServiceKillSwitch", source); }

// Chooses the text by error name alone. The first pair comes from the bus itself when nobody owns
// the service name; AccessDenied can come from bus policy, so it shares the text of the service's
// own NotAuthorized. Unlisted names get the general text.
AppError refusal(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    QString message;
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        message = killSwitchText(QT_TRANSLATE_NOOP("TunnelServiceKillSwitch",
                                                   "The LumoraVPN tunnel service is not installed. Install the LumoraVPN package again."));
    else if (name == QLatin1String("com.lumoravpn.Tunnel1.Error.NotAuthorized")
             || name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        message = killSwitchText(QT_TRANSLATE_NOOP("TunnelServiceKillSwitch",
                                                   "You are not authorized to block traffic outside the VPN on this computer."));
    else if (name == QLatin1String("com.lumoravpn.Tunnel1.Error.NotOwner"))
        message = killSwitchText(QT_TRANSLATE_NOOP("TunnelServiceKillSwitch",
                                                   "Another user of this computer turned the kill switch on."));
    else
        message = killSwitchText(QT_TRANSLATE_NOOP("TunnelServiceKillSwitch", "The kill switch could not be changed."));
    // The user's text hides the exact cause, so the raw error name goes to the log and into the
    // error's details.
    qCWarning(lcKillSwitchClient) << "the tunnel service refused:" << name;
    return AppError{QStringLiteral("KILL_SWITCH_FAILED"), message, nlohmann::json{{"dbus_error", name.toStdString()}}};
}
} // namespace

TunnelServiceKillSwitch::TunnelServiceKillSwitch(QDBusConnection bus) : _bus(std::move(bus)) {}

QCoro::Task<Result<void>> TunnelServiceKillSwitch::engage(KillSwitchPolicy policy)
{
    QDBusMessage call = killSwitchCall(QStringLiteral("Block"));
    // Arguments are positional: endpoints first, then the local network flag.
    call << policy.endpointTexts() << policy.allowLocalNetwork;
    // The explicit limit of 300,000 ms replaces the D-Bus default, which would give up while the
    // user is still typing a password.
    const QDBusMessage reply = co_await _bus.asyncCall(call, blockLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return Failure{refusal(reply)};
    co_return Success();
}

QCoro::Task<Result<void>> TunnelServiceKillSwitch::release()
{
    const QDBusMessage reply = co_await _bus.asyncCall(killSwitchCall(QStringLiteral("Release")));
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return Failure{refusal(reply)};
    co_return Success();
}

QCoro::Task<bool> TunnelServiceKillSwitch::isEngaged()
{
    const QDBusMessage reply = co_await _bus.asyncCall(killSwitchCall(QStringLiteral("Blocking")));
    // False also means that the service could not be asked. A reply without arguments counts as
    // false too, since value(0) then yields an invalid QVariant.
    co_return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

} // namespace lumora
