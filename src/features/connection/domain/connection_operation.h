#pragma once

#include "core/utils/cancel_token.h"

namespace lumora {

// One connect, disconnect, reconnect or switch: its own cancellation, a child of its manager's,
// so it also ends with the manager. A cancelled operation changes nothing more; the attempts it
// started take their engines down on their own (the negotiators' rule).
class ConnectionOperation {
public:
    explicit ConnectionOperation(const CancelToken& owner) : _token(CancelToken::childOf(owner)) {}

    const CancelToken& token() const { return _token; }
    bool cancelled() const { return _token.isCancelled(); }
    void cancel() { _token.cancel(); }

private:
    CancelToken _token;
};

} // namespace lumora
