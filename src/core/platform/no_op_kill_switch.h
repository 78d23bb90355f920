#pragma once

#include "core/platform/kill_switch.h"

namespace lumora {

// No platform blocks traffic here; the kill switch acts through the connection manager's
// protected reconnects instead.
class NoOpKillSwitch final : public KillSwitch {
public:
    QCoro::Task<Result<void>> engage(KillSwitchPolicy) override { co_return Success(); }
    QCoro::Task<Result<void>> release() override { co_return Success(); }
    QCoro::Task<bool> isEngaged() override { co_return false; }
};

} // namespace lumora
