#pragma once

#include "core/tunnel/vpn_protocol.h"
#include "core/utils/clock.h"

namespace lumora {

// One protocol of the single-config chain, with its time limit and progress text.
struct NegotiationStep {
    VpnProtocol protocol;
    milliseconds timeout;
    QString message;

    bool operator==(const NegotiationStep&) const = default;
};

} // namespace lumora
