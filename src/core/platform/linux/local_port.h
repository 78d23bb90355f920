#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

namespace lumora {

// Who holds a local TCP port: the Xray engine must know that the proxy it points the desktop at
// is its own core and not some other program.
class LocalPort {
public:
    // The first of `ports` that something on this machine already listens on.
    static std::optional<quint16> firstTaken(const QList<quint16>& ports);
    // Whether the listener on `port` is the process `pid` or one of the processes it started
    // (read from /proc on Linux; elsewhere always true).
    static bool heldBy(qint64 pid, quint16 port);
};

} // namespace lumora
