#pragma once

#include "core/utils/cancel_token.h"
#include "core/utils/task.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace lumora {

// The asynchronous work one object started. Each object that starts work without waiting for it
// holds one scope (declared last, so it goes first) and starts the work there, made with the
// scope's token. When the object goes, the scope cancels the token: every wait in that work
// (timers, probes, engine and backend calls awaited through `guard`) wakes at once with
// "cancelled", and the work returns without touching its owner. No frame outlives it.
class TaskScope {
public:
    TaskScope() = default;
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    ~TaskScope();

    // The token the work started next must be made with.
    CancelToken token() const { return _token; }
    // Runs `task` (made with token()) to its end; an exception escaping it goes to the uncaught handler.
    void start(QCoro::Task<> task);
    // Cancels everything started so far; work started afterwards gets a fresh token.
    void cancel();
    // Tasks started here that have not ended.
    int running() const { return _counts->running; }

    // `task`'s value, or none when this scope's current work is cancelled first.
    template <typename T>
    QCoro::Task<std::optional<T>> guard(QCoro::Task<T> task) const
    {
        return unlessCancelled(_token, std::move(task));
    }
    QCoro::Task<bool> guard(QCoro::Task<> task) const { return unlessCancelled(_token, std::move(task)); }

    // Tasks, in every scope of the program, still running after their scope was destroyed: a
    // wait that did not honour its cancellation. Ownership tests expect 0.
    static int outliving();

private:
    struct Counts {
        int running = 0;
        bool scopeGone = false;
    };
    static Detached drive(QCoro::Task<> task, std::shared_ptr<Counts> counts);

    std::shared_ptr<Counts> _counts = std::make_shared<Counts>();
    CancelToken _token;
};

} // namespace lumora
