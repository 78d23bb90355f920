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

    QCoro::Task<> sleep(milliseconds delay);

    // The task's value, or none when `limit` passes first. The task is not cancelled: it runs on
    // and its late value is dropped.
    template <typename T>
    QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, milliseconds limit);

private:
    template <typename T>
    struct Race;
    template <typename T>
    static Detached settle(QCoro::Task<T> task, std::shared_ptr<Race<T>> race);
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
struct Clock::Race {
    std::optional<std::optional<T>> outcome;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void settle(std::optional<T> value)
    {
        if (outcome || error)
            return;
        outcome = std::move(value);
        wake();
    }
    void fail(std::exception_ptr e)
    {
        if (outcome || error)
            return;
        error = e;
        wake();
    }
    void wake()
    {
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }

    // Holds a plain pointer: GCC 12 destroys a co_await operand temporary twice, so it must not
    // own anything. The awaiting coroutine keeps the race alive.
    struct Awaiter {
        Race* race;
        bool await_ready() const { return race->outcome || race->error; }
        void await_suspend(std::coroutine_handle<> h) { race->waiter = h; }
        std::optional<T> await_resume()
        {
            if (race->error)
                std::rethrow_exception(race->error);
            return std::move(*race->outcome);
        }
    };
};

template <typename T>
Detached Clock::settle(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    try {
        race->settle(co_await std::move(task));
    } catch (...) {
        race->fail(std::current_exception());
    }
}

template <typename T>
QCoro::Task<std::optional<T>> Clock::withTimeout(QCoro::Task<T> task, milliseconds limit)
{
    auto race = std::make_shared<Race<T>>();
    const TimerId timer = startTimer(limit, false, [race] { race->settle(std::nullopt); });
    settle(std::move(task), race);
    auto outcome = co_await typename Race<T>::Awaiter{race.get()};
    cancelTimer(timer);
    co_return outcome;
}

} // namespace lumora
