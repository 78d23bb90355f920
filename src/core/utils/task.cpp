/*
 * Awaits the task inside a Detached coroutine, whose frame owns it until it finishes.
 */
#include "core/utils/task.h"

namespace lumora {

namespace {
Detached drive(QCoro::Task<> task) { co_await std::move(task); }
} // namespace

void spawn(QCoro::Task<> task) { drive(std::move(task)); }

} // namespace lumora
