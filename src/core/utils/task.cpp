#include "core/utils/task.h"

#include "core/utils/uncaught.h"

#include <coroutine>

namespace lumora {

namespace {
struct Detached {
    struct promise_type {
        Detached get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { reportUncaught(std::current_exception()); }
    };
};

Detached drive(QCoro::Task<> task) { co_await std::move(task); }
} // namespace

void spawn(QCoro::Task<> task) { drive(std::move(task)); }

} // namespace lumora
