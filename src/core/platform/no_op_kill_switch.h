#pragma once

#include "core/platform/kill_switch.h"

namespace lumora {

// No platform blocks traffic here; the kill switch acts through the connection manager's
// protected reconnects instead.
class NoOpKillSwitch final : public KillSwitch {
public:
    QCoro::Task<> engage() override { co_return; }
};

} // namespace lumora
