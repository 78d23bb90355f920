#pragma once

#include "core/utils/clock.h"

#include <QCoroTask>
#include <QString>

namespace lumora {

struct TcpProbeOutcome {
    enum class Kind { connected, failed, timedOut };
    Kind kind = Kind::failed;
    milliseconds elapsed{0};
    QString error;
};

// Opens a TCP connection and closes it at once, sending nothing. Wakes on success, on any socket
// error (a refused port answers at once) and at the time limit, whichever comes first.
QCoro::Task<TcpProbeOutcome> probeTcp(QString host, quint16 port, Clock& clock, milliseconds limit);

} // namespace lumora
