#pragma once

#include "core/platform/kill_switch_policy.h"

#include <QCoroTask>

namespace lumora {

// Blocks traffic outside the VPN at the platform's level.
class KillSwitch {
public:
    virtual ~KillSwitch() = default;
    // Blocks everything but what `policy` lets through; a block already in place is replaced
    // in one step, so nothing passes in between.
    virtual QCoro::Task<Result<void>> engage(KillSwitchPolicy policy) = 0;
    // Lifts the block; succeeds when none is in place.
    virtual QCoro::Task<Result<void>> release() = 0;
    // Whether a block is in place, whoever put it there (a run of the app that died, too).
    virtual QCoro::Task<bool> isEngaged() = 0;
};

} // namespace lumora
