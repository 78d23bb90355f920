#pragma once

#include "core/utils/app_error.h"
#include "core/utils/clock.h"

#include <functional>
#include <optional>

namespace lumora {

// How a lost connection is recovered. With the kill switch on, a loss is held: the status stays
// "reconnecting" and, after each failed recovery, the next one starts 5 s later, without limit,
// until one succeeds or the user gives up. With it off, a loss is shown as it is.
class RecoveryPolicy {
public:
    static constexpr milliseconds retryDelay{5'000};

    explicit RecoveryPolicy(Clock& clock) : _clock(clock) {}

    bool holds() const { return _killSwitch; }
    void setKillSwitch(bool enabled) { _killSwitch = enabled; }

    // A recovery failed with `error`: `retry` runs once the delay has passed.
    void hold(AppError error, std::function<void()> retry);
    void cancelRetry() { _retryTimer.cancel(); }
    bool retryPending() const { return _retryTimer.isActive(); }
    // The error the hold is retrying against.
    const std::optional<AppError>& heldError() const { return _heldError; }
    void forget() { _retryTimer.cancel(); _heldError.reset(); }

private:
    Clock& _clock;
    bool _killSwitch = false;
    std::optional<AppError> _heldError;
    ScopedTimer _retryTimer;
};

} // namespace lumora
