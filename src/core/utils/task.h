#pragma once

#include "core/utils/cancel_token.h"
#include "core/utils/uncaught.h"

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace lumora {

// Return type of a coroutine that runs on its own from its call until it ends. Only the task
// machinery below and TaskScope use it; product code starts its work in a TaskScope.
struct Detached {
    struct promise_type {
        Detached get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { reportUncaught(std::current_exception()); }
    };
};

// The first of several outcomes that wakes one waiting coroutine: a task's value, or none (a
// time limit, a cancellation). Later outcomes are dropped.
template <typename T>
struct Race {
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

    // Runs `task` to its end and settles the race with its value. The task's frame belongs to
    // whoever made it (it gets the same cancellation), not to the coroutine waiting here.
    static Detached run(QCoro::Task<T> task, std::shared_ptr<Race> race)
    {
        try {
            race->settle(co_await std::move(task));
        } catch (...) {
            race->fail(std::current_exception());
        }
    }
};

// The task's value, or none as soon as `cancel` is cancelled: the waiting coroutine resumes at
// once and must then return without touching its owner.
template <typename T>
QCoro::Task<std::optional<T>> unlessCancelled(CancelToken cancel, QCoro::Task<T> task)
{
    if (cancel.isCancelled())
        co_return std::nullopt;
    auto race = std::make_shared<Race<T>>();
    Race<T>::run(std::move(task), race);
    const CancelToken::Registration woken = cancel.onCancel([race] { race->settle(std::nullopt); });
    co_return co_await typename Race<T>::Awaiter{race.get()};
}

// The same for a task without a value: true when it ended, false when cancelled first.
QCoro::Task<bool> unlessCancelled(CancelToken cancel, QCoro::Task<> task);

// Starts a task that nobody owns. For the root service's bus replies (each owns its message) and
// for tests; the app's objects start their work in a TaskScope instead.
void spawn(QCoro::Task<> task);

} // namespace lumora
