#pragma once

#include "core/tunnel/desktop/system_wide_core.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace lumora {

// VLESS for every program through the root tunnel service: it takes the profile's fields, runs
// the system's core under an account of its own and redirects the machine's traffic into it.
class TunnelServiceVless final : public SystemWideCore {
    Q_OBJECT
public:
    explicit TunnelServiceVless(QDBusConnection bus);
    ~TunnelServiceVless() override;

    QCoro::Task<Outcome> start(TunnelConfig config) override;
    QCoro::Task<> stop() override;

private slots:
    void onVlessEnded(const QString& reason);

private:
    QCoro::Task<bool> serviceReachable();
    void onServiceGone();

    QDBusConnection _bus;
    QDBusServiceWatcher _serviceWatcher;
    bool _subscribed = false;
    bool _up = false;
};

} // namespace lumora
