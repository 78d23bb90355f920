#include "features/connection/domain/recovery_policy.h"

namespace lumora {

void RecoveryPolicy::hold(AppError error, std::function<void()> retry)
{
    _heldError = std::move(error);
    _retryTimer = ScopedTimer(_clock, retryDelay, false, [this, retry = std::move(retry)] {
        _retryTimer.cancel();
        retry();
    });
}

} // namespace lumora
