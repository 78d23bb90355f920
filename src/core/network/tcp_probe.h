#pragma once

#include "core/utils/cancel_token.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QString>

namespace lumora {

struct TcpProbeOutcome {
    enum class Kind { connected, failed, timedOut, cancelled };
    Kind kind = Kind::failed;
    milliseconds elapsed{0};
    QString error;
};

// Opens a TCP connection and closes it at once, sending nothing. Wakes on success, on any socket
// error (a refused port answers at once), at the time limit and on cancellation, whichever comes
// first; the socket and the timer are gone when it returns. Cancel it before `clock` goes.
QCoro::Task<TcpProbeOutcome> probeTcp(QString host, quint16 port, Clock& clock, milliseconds limit,
                                      CancelToken cancel = {});

} // namespace lumora
