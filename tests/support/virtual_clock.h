#pragma once

#include "core/utils/clock.h"

#include <map>

namespace lumora::test {

// A clock that only moves when the test advances it. Timers fire in due order, each one seeing
// `now()` at its own due time.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0)));

    QDateTime now() const override { return _now; }
    TimerId startTimer(milliseconds interval, bool repeating, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;

    // Moves time forward by `delta`, firing every timer that falls due on the way.
    void advance(milliseconds delta);
    // Moves time to the next due timer and fires it; false when none is pending.
    bool fireNext();
    int pendingTimers() const { return int(_timers.size()); }
    // Time from now to the next due timer, if any.
    std::optional<milliseconds> nextDueIn() const;

private:
    struct Timer {
        QDateTime due;
        milliseconds interval;
        bool repeating;
        std::function<void()> callback;
    };
    std::map<TimerId, Timer>::iterator earliest();

    QDateTime _now;
    TimerId _nextId = 1;
    std::map<TimerId, Timer> _timers;
};

} // namespace lumora::test
