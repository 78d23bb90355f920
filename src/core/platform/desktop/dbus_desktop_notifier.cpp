#include "core/platform/desktop/dbus_desktop_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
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
    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    notify << _appName << quint32(0) << QString() << title << body << QStringList() << QVariantMap() << qint32(-1);
    // Not waited for: a desktop without the service just drops the pop-up.
    _bus.asyncCall(notify);
}

} // namespace lumora
