#pragma once

#include "core/tunnel/desktop/system_proxy.h"

#include <QStringList>

#include <functional>

namespace lumora::test {

// Records enable/disable calls in order; `applied` tells whether the setting is on now.
class RecordingSystemProxy final : public SystemProxy {
public:
    bool enableResult = true;
    QStringList calls;
    bool applied = false;
    std::function<void()> onDisable;

    QCoro::Task<bool> enable() override
    {
        calls << QStringLiteral("enable");
        applied = enableResult;
        co_return enableResult;
    }
    QCoro::Task<> disable() override
    {
        calls << QStringLiteral("disable");
        if (onDisable)
            onDisable();
        applied = false;
        co_return;
    }
    // Kept apart from `calls`: every engine recovers once before its first connect.
    int recoveries = 0;
    QCoro::Task<> recover() override
    {
        ++recoveries;
        co_return;
    }
};

} // namespace lumora::test
