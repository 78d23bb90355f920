#pragma once

#include "core/platform/desktop/desktop_notifier.h"

#include <QDBusConnection>

namespace lumora {

// Notifications through the freedesktop notification service on the session bus.
class DBusDesktopNotifier final : public DesktopNotifier {
public:
    explicit DBusDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

    Result<void> setup(const QString& appName) override;
    bool isAvailable() const override { return _available; }
    void show(const QString& title, const QString& body) override;

private:
    QDBusConnection _bus;
    QString _appName;
    bool _available = false;
};

} // namespace lumora
