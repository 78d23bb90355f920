/*
 * Time moves by firing timers: advance() and fireNext() jump _now to the earliest due time,
 * reschedule or drop that timer, then call its callback. With a repeating 30 s timer, advancing 70
 * s fires at 30 and 60 and leaves the next due 20 s away.
 */
#include "virtual_clock.h"

namespace lumora::test {

VirtualClock::VirtualClock(QDateTime start) : _now(std::move(start)) {}

Clock::TimerId VirtualClock::startTimer(milliseconds interval, bool repeating, std::function<void()> callback)
{
    const TimerId id = _nextId++;
    _timers.emplace(id, Timer{_now.addMSecs(interval.count()), interval, repeating, std::move(callback)});
    return id;
}

void VirtualClock::cancelTimer(TimerId id) { _timers.erase(id); }

std::map<Clock::TimerId, VirtualClock::Timer>::iterator VirtualClock::earliest()
{
    auto best = _timers.end();
    for (auto it = _timers.begin(); it != _timers.end(); ++it) {
        // Ties fire in the order the timers were started (ids grow).
        if (best == _timers.end() || it->second.due < best->second.due)
            best = it;
    }
    return best;
}

bool VirtualClock::fireNext()
{
    auto it = earliest();
    if (it == _timers.end())
        return false;
    _now = std::max(_now, it->second.due);
    // Copied because the timer may be gone by the call below, erased here or cancelled by the
    // callback itself.
    auto callback = it->second.callback;
    // At least 1 ms ahead, or a repeating timer with a zero interval would keep advance() looping
    // forever.
    if (it->second.repeating)
        it->second.due = _now.addMSecs(std::max<qint64>(1, it->second.interval.count()));
    else
        _timers.erase(it);
    callback();
    return true;
}

void VirtualClock::advance(milliseconds delta)
{
    const QDateTime target = _now.addMSecs(delta.count());
    for (auto it = earliest(); it != _timers.end() && it->second.due <= target; it = earliest())
        fireNext();
    _now = target;
}

std::optional<milliseconds> VirtualClock::nextDueIn() const
{
    std::optional<milliseconds> next;
    for (const auto& [id, timer] : _timers) {
        const milliseconds in{_now.msecsTo(timer.due)};
        if (!next || in < *next)
            next = in;
    }
    return next;
}

} // namespace lumora::test
