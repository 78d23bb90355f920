#pragma once

#include "core/utils/task.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace lumora {

using std::chrono::milliseconds;

// Every timer, delay, time limit and "now" of the program goes through a Clock, so tests can
// run hours of timed behaviour on a virtual clock in milliseconds.
class Clock {
public:
    using TimerId = quint64;

    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    // Calls `callback` after `interval` (and again every `interval` when repeating) until cancelled.
    virtual TimerId startTimer(milliseconds interval, bool repeating, std::function<void()> callback) = 0;
    virtual void cancelTimer(TimerId id) = 0;

    // True when `delay` passed; false as soon as `cancel` is cancelled (the timer goes with it).
    QCoro::Task<bool> sleep(milliseconds delay, CancelToken cancel = {});

    // The task's value, or none when `limit` passes or `cancel` is cancelled first. The task is
    // not stopped here: it runs on (its maker cancels it) and its late value is dropped.
    template <typename T>
    QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, milliseconds limit, CancelToken cancel = {});
};

// A timer that is cancelled when its owner lets go of it.
class ScopedTimer {
public:
    ScopedTimer() = default;
    ScopedTimer(Clock& clock, milliseconds interval, bool repeating, std::function<void()> callback);
    ScopedTimer(ScopedTimer&& other) noexcept;
    ScopedTimer& operator=(ScopedTimer&& other) noexcept;
    ~ScopedTimer();

    bool isActive() const { return _clock != nullptr; }
    void cancel();

private:
    Clock* _clock = nullptr;
    Clock::TimerId _id = 0;
};

// The real clock: Qt's precise timers and the local wall time.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;

    QDateTime now() const override;
    TimerId startTimer(milliseconds interval, bool repeating, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;

private:
    struct Timers;
    std::unique_ptr<Timers> _timers;
};

// ---- implementation of the template members ----

template <typename T>
QCoro::Task<std::optional<T>> Clock::withTimeout(QCoro::Task<T> task, milliseconds limit, CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return std::nullopt;
    auto race = std::make_shared<Race<T>>();
    const TimerId timer = startTimer(limit, false, [race] { race->settle(std::nullopt); });
    const CancelToken::Registration woken = cancel.onCancel([race] { race->settle(std::nullopt); });
    Race<T>::run(std::move(task), race);
    auto outcome = co_await typename Race<T>::Awaiter{race.get()};
    cancelTimer(timer);
    co_return outcome;
}

} // namespace lumora
