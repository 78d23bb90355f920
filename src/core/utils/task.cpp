#include "core/utils/task.h"

namespace lumora {

namespace {
QCoro::Task<bool> ended(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}
Detached drive(QCoro::Task<> task) { co_await std::move(task); }
} // namespace

void spawn(QCoro::Task<> task) { drive(std::move(task)); }

QCoro::Task<bool> unlessCancelled(CancelToken cancel, QCoro::Task<> task)
{
    const std::optional<bool> done = co_await unlessCancelled(std::move(cancel), ended(std::move(task)));
    co_return done.value_or(false);
}

} // namespace lumora
