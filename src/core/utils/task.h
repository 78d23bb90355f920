#pragma once

#include "core/utils/uncaught.h"

#include <QCoroTask>

#include <coroutine>

namespace lumora {

// Return type of a coroutine that runs on its own from its call until it ends, owned by nobody.
// An exception escaping it goes to the uncaught handler.
struct Detached {
    struct promise_type {
        Detached get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { reportUncaught(std::current_exception()); }
    };
};

// Starts a task without waiting for it. An exception escaping it goes to the uncaught handler
// instead of vanishing with the task.
void spawn(QCoro::Task<> task);

} // namespace lumora
