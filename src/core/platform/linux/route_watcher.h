#pragma once

#include "core/utils/clock.h"

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace lumora {

// Tells when the machine's network path changes: a default route of the main table, or an
// address of an interface other than the tunnel's own, added or removed (the kernel's routing
// notifications, which any user may read). A burst of changes is told once, after it settles.
class RouteWatcher final : public QObject {
    Q_OBJECT
public:
    static constexpr milliseconds settleDelay{500};

    // `tunnelInterface`: changes of this interface are the tunnel's own and are not told.
    RouteWatcher(Clock& clock, QString tunnelInterface, QObject* parent = nullptr);
    ~RouteWatcher() override;

    bool isWatching() const { return _socket >= 0; }

    // Whether one kernel message (one or more netlink messages) speaks of a path change.
    static bool isPathChange(const QByteArray& messages, const QString& tunnelInterface);

signals:
    void changed();

private:
    void readMessages();

    Clock& _clock;
    QString _tunnelInterface;
    int _socket = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
    ScopedTimer _settle;
};

} // namespace lumora
