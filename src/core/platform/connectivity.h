#pragma once

#include <QObject>
#include <QStringList>

namespace lumora {

// The operating system's network connectivity. Each change lists the active connection kinds
// ("wifi", "ethernet", "mobile", "vpn", "other"), or just "none" when there is no network.
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Connectivity() override = default;

signals:
    void changed(const QStringList& kinds);
};

} // namespace lumora
