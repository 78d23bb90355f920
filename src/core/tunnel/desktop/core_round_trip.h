#pragma once

#include "core/utils/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace lumora {

// Traffic across the core and back: through the core's local SOCKS5 proxy, a connection to a
// target reachable only through the server, a TLS client hello sent, and the first bytes of the
// target's answer awaited. The core answers the SOCKS request before it has reached the server,
// so only the target's bytes show that the server was reached, accepted the id and carried the
// stream. Used to tell "connected" and, while connected, as the transport's liveness probe.
class CoreRoundTrip {
public:
    struct Target {
        QString host;
        quint16 port = 0;
        // The name put in the client hello; none when empty or an address. The core sniffs it
        // and goes to that name, so it must be the target's own.
        QString serverName;
    };

    struct Outcome {
        bool crossed = false;
        milliseconds elapsed{0};
        // Why not, in English, for the log: "closed", "timed out", the socket's error.
        QString failure;
    };

    // One attempt, bounded by `limit`.
    static QCoro::Task<Outcome> run(Clock& clock, quint16 socksPort, Target target, milliseconds limit);

    // A TLS 1.2 client hello naming `serverName`: every TLS server answers it with a hello or
    // an alert, and plain servers with whatever they say to garbage.
    static QByteArray clientHello(const QString& serverName);
    // The SOCKS5 CONNECT request for `target`.
    static QByteArray connectRequest(const Target& target);
};

} // namespace lumora
