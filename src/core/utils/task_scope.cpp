#include "core/utils/task_scope.h"

#include <QLoggingCategory>

namespace lumora {

Q_LOGGING_CATEGORY(lcTasks, "lumora.tasks")

namespace {
int outlivingTasks = 0;
}

TaskScope::~TaskScope()
{
    _token.cancel();
    _counts->scopeGone = true;
    if (_counts->running > 0) {
        outlivingTasks += _counts->running;
        qCCritical(lcTasks) << _counts->running << "task(s) still running after their owner went";
    }
}

void TaskScope::start(QCoro::Task<> task) { drive(std::move(task), _counts); }

void TaskScope::cancel() { std::exchange(_token, CancelToken()).cancel(); }

int TaskScope::outliving() { return outlivingTasks; }

Detached TaskScope::drive(QCoro::Task<> task, std::shared_ptr<Counts> counts)
{
    ++counts->running;
    struct Ended {
        std::shared_ptr<Counts> counts;
        ~Ended()
        {
            --counts->running;
            if (counts->scopeGone)
                --outlivingTasks;
        }
    } ended{counts};
    co_await std::move(task);
}

} // namespace lumora
