#pragma once

#include <QCoroTask>

namespace lumora {

// Starts a task without waiting for it. An exception escaping it goes to the uncaught handler
// instead of vanishing with the task.
void spawn(QCoro::Task<> task);

} // namespace lumora
