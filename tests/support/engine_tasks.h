#pragma once

#include "core/tunnel/tunnel_engine.h"

#include <QCoroTask>

namespace lumora::test {

// An engine's disconnect as a task with a value, to hold in a PendingTask.
inline QCoro::Task<bool> disconnected(TunnelEngine* engine)
{
    co_await engine->disconnect();
    co_return true;
}

} // namespace lumora::test
