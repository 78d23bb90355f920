#include "core/utils/clock.h"

#include <QTimer>

#include <map>

namespace lumora {

QCoro::Task<bool> Clock::sleep(milliseconds delay, CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return false;
    auto race = std::make_shared<Race<bool>>();
    const TimerId timer = startTimer(delay, false, [race] { race->settle(true); });
    const CancelToken::Registration woken = cancel.onCancel([race] { race->settle(std::nullopt); });
    const std::optional<bool> slept = co_await Race<bool>::Awaiter{race.get()};
    if (!slept)
        cancelTimer(timer);
    co_return slept.has_value();
}

ScopedTimer::ScopedTimer(Clock& clock, milliseconds interval, bool repeating, std::function<void()> callback)
    : _clock(&clock), _id(clock.startTimer(interval, repeating, std::move(callback)))
{
}

// The source's clock becomes null, so its destructor cannot cancel the timer that moved here.
ScopedTimer::ScopedTimer(ScopedTimer&& other) noexcept
    : _clock(std::exchange(other._clock, nullptr)), _id(other._id)
{
}

ScopedTimer& ScopedTimer::operator=(ScopedTimer&& other) noexcept
{
    if (this != &other) {
        cancel();
        _clock = std::exchange(other._clock, nullptr);
        _id = other._id;
    }
    return *this;
}

ScopedTimer::~ScopedTimer() { cancel(); }

void ScopedTimer::cancel()
{
    if (auto* clock = std::exchange(_clock, nullptr))
        clock->cancelTimer(_id);
}

struct SystemClock::Timers {
    // Ids are not reused, so cancelling a one-shot that already fired finds nothing and cannot hit
    // a newer timer.
    TimerId nextId = 1;
    std::map<TimerId, QTimer*> active;
};

SystemClock::SystemClock() : _timers(std::make_unique<Timers>()) {}

SystemClock::~SystemClock()
{
    for (auto& [id, timer] : _timers->active)
        delete timer;
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

Clock::TimerId SystemClock::startTimer(milliseconds interval, bool repeating, std::function<void()> callback)
{
    const TimerId id = _timers->nextId++;
    auto* timer = new QTimer;
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(interval);
    _timers->active.emplace(id, timer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeating, callback = std::move(callback)] {
        // A one-shot leaves the map before its callback runs, so the callback may start or cancel
        // timers freely. cancelTimer uses deleteLater because deleting the timer here would
        // destroy this running lambda and its captures.
        if (!repeating)
            cancelTimer(id);
        callback();
    });
    timer->start();
    return id;
}

void SystemClock::cancelTimer(TimerId id)
{
    auto it = _timers->active.find(id);
    if (it == _timers->active.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    _timers->active.erase(it);
}

} // namespace lumora
