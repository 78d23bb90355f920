#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>

namespace lumora {

// Looks a host name up through the system's resolver without blocking the event loop.
class HostLookup final : public QObject {
    Q_OBJECT
public:
    // The literal addresses of `host` (itself when it is one); empty when it cannot be found.
    static QCoro::Task<QStringList> addressesOf(QString host);

signals:
    void found(const QStringList& addresses);
};

} // namespace lumora
