#pragma once

#include "core/tunnel/tunnel_config.h"
#include "core/utils/clock.h"

#include <QHostAddress>
#include <QList>

namespace lumora {

// A small question through a full tunnel to its far side: one DNS query over UDP to each of the
// tunnel's own DNS servers and to its gateway. Any answer counts, the far side's refusal (a port
// that is closed there) too: either way a packet crossed back. Only private addresses that the
// tunnel routes are asked, never a host outside it.
class TunnelProbe {
public:
    static constexpr quint16 dnsPort = 53;

    // The tunnel's DNS servers in private ranges, then its gateway (the first address of the
    // tunnel address's network, a /24 for a host address), each only when the tunnel routes it.
    static QList<QHostAddress> targetsFor(const TunnelConfig& config);
    // True once any target answered within `limit`.
    static QCoro::Task<bool> ask(QList<QHostAddress> targets, Clock& clock, milliseconds limit);
    // The query: the root's name servers, with a fresh id.
    static QByteArray query(quint16 id);
};

} // namespace lumora
