#pragma once

#include "core/utils/task.h"

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>

namespace lumora::test {

// Starts a task on the event loop and keeps its result, so a test can let the network and a
// VirtualClock move it forward step by step (QTRY_VERIFY(pending.done())).
template <typename T>
class PendingTask {
public:
    explicit PendingTask(QCoro::Task<T> task) : _result(std::make_shared<std::optional<T>>())
    {
        drive(std::move(task), _result);
    }

    bool done() const { return _result->has_value(); }
    const T& result() const { return **_result; }

private:
    static Detached drive(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> result)
    {
        *result = co_await std::move(task);
    }

    std::shared_ptr<std::optional<T>> _result;
};

} // namespace lumora::test
