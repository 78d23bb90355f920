/*
 * Keeps two flags, one for the GNOME setting and one for the KDE one, in step with the settings
 * portal over D-Bus. The constructor subscribes to changes and then sends one asynchronous read
 * per setting; replies and change signals both end in take(), the only place where the flags are
 * written. Without a bus connection nothing is subscribed or asked, and both flags stay false.
 */
#include "core/platform/desktop/reduced_motion.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace lumora {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeKey = QStringLiteral("enable-animations");
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kdeKey = QStringLiteral("AnimationDurationFactor");

// The portal's Read wraps the value in a variant, older versions twice.
QVariant unwrapped(QVariant value)
{
    // Each turn strips one layer: a true wrapped twice takes two turns, and a value that is no
    // D-Bus variant passes through unchanged.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}
} // namespace

ReducedMotion::ReducedMotion(QDBusConnection bus, QObject* parent) : QObject(parent), _bus(std::move(bus))
{
    if (!_bus.isConnected())
        return;
    // Subscribed before the first reads, so a change made while they are under way is still
    // reported. The slot is matched by its signature text at run time, so it must be kept in step
    // with the declaration.
    _bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    ask(gnomeGroup, gnomeKey);
    ask(kdeGroup, kdeKey);
}

ReducedMotion& ReducedMotion::desktop()
{
    // Owned by the application, so its bus connection closes before Qt's bus machinery does.
    static ReducedMotion* preference = new ReducedMotion(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return *preference;
}

void ReducedMotion::ask(const QString& group, const QString& key)
{
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << group << key;
    // Being a child of this object, a watcher still waiting at destruction goes with it.
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // A desktop without the setting answers with an error: it asks nothing.
        if (!reply.isError())
            take(group, key, reply.value().variant());
    });
}

void ReducedMotion::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    take(group, key, value.variant());
}

void ReducedMotion::take(const QString& group, const QString& key, const QVariant& value)
{
    const bool wasPreferred = preferred();
    const QVariant setting = unwrapped(value);
    // The GNOME value is inverted: animations enabled = false means keep still. A value of an
    // unexpected type leaves the flag as it was.
    if (group == gnomeGroup && key == gnomeKey && setting.userType() == QMetaType::Bool)
        _gnomeStill = !setting.toBool();
    else if (group == kdeGroup && key == kdeKey && setting.canConvert<double>())
        _kdeStill = setting.toDouble() == 0;
    // Compares the joined answer, not the single flags: with _gnomeStill already true, a KDE
    // factor of 0 emits nothing.
    if (preferred() != wasPreferred)
        emit changed();
}

} // namespace lumora
