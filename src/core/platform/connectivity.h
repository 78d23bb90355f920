#pragma once

#include <QObject>
#include <QStringList>

namespace lumora {

// The operating system's network connectivity. Each change lists the active connection kinds
// ("wifi", "ethernet", "mobile", "vpn", "other"), or just "none" when there is no network.
// Waking from sleep and a changed network path are told apart: a tunnel may not survive either.
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Connectivity() override = default;

signals:
    void changed(const QStringList& kinds);
    // The machine woke from sleep.
    void resumed();
    // The default route or an address of the machine changed.
    void pathChanged();
};

} // namespace lumora
