#pragma once

#include "core/platform/desktop/desktop_notifier.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace lumora {

// Notifications through the freedesktop notification service on the session bus.
class DBusDesktopNotifier final : public DesktopNotifier {
public:
    explicit DBusDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

    Result<void> setup(const QString& appName) override;
    bool isAvailable() const override { return _available; }
    void show(const QString& title, const QString& body) override;

private:
    void send(const QString& title, const QString& body);

    QDBusConnection _bus;
    QString _appName;
    bool _available = false;
    // Whether the service reads bodies as markup, in which names from the backend must be escaped;
    // asked before the first notification.
    std::optional<bool> _markup;
    // Owns the replies still awaited, so none outlives the notifier.
    QObject _pending;
};

} // namespace lumora
