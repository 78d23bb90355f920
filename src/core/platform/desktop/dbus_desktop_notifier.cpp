#include "core/platform/desktop/dbus_desktop_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace lumora {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

DBusDesktopNotifier::DBusDesktopNotifier(QDBusConnection bus) : _bus(std::move(bus)) {}

Result<void> DBusDesktopNotifier::setup(const QString& appName)
{
    _appName = appName;
    QDBusConnectionInterface* daemon = _bus.isConnected() ? _bus.interface() : nullptr;
    // A service started on demand by the bus counts as present.
    _available = daemon
        && (daemon->isServiceRegistered(service).value() || daemon->activatableServiceNames().value().contains(service));
    return Success();
}

void DBusDesktopNotifier::show(const QString& title, const QString& body)
{
    if (!_bus.isConnected())
        return;
    if (_markup) {
        send(title, body);
        return;
    }
    // Not waited for: a desktop without the service just drops the pop-up.
    auto* capabilities = new QDBusPendingCallWatcher(
        _bus.asyncCall(QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"))), &_pending);
    QObject::connect(capabilities, &QDBusPendingCallWatcher::finished, &_pending, [this, title, body](QDBusPendingCallWatcher* reply) {
        reply->deleteLater();
        const QDBusPendingReply<QStringList> answer = *reply;
        if (answer.isError())
            return;
        _markup = answer.value().contains(QStringLiteral("body-markup"));
        send(title, body);
    });
}

void DBusDesktopNotifier::send(const QString& title, const QString& body)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // A server name such as "<img src=…>" is shown as typed, never as markup the service acts on.
    notify << _appName << quint32(0) << QString() << title << (*_markup ? body.toHtmlEscaped() : body) << QStringList()
           << QVariantMap() << qint32(-1);
    _bus.asyncCall(notify);
}

} // namespace lumora
