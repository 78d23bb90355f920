#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace lumora {

// Where errors that nothing else catches end up (the start-up log installs its own receiver).
using UncaughtHandler = std::function<void(const QString& error, const QString& stack)>;

void setUncaughtHandler(UncaughtHandler handler);
void reportUncaught(std::exception_ptr error);

// Text of an exception, for logs.
QString describeException(std::exception_ptr error);
// The calling thread's stack as text, one frame per line.
QString currentStack();

} // namespace lumora
