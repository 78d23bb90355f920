#pragma once

#include "core/platform/kill_switch.h"

#include <QList>

#include <optional>

namespace lumora::test {

// A kill switch that keeps what it was asked: the block in place (none after a release) and
// every call in order. The next `failures` engages fail.
class RecordingKillSwitch final : public KillSwitch {
public:
    std::optional<KillSwitchPolicy> block;
    QList<std::optional<KillSwitchPolicy>> calls;
    int failures = 0;

    QCoro::Task<Result<void>> engage(KillSwitchPolicy policy) override
    {
        if (failures > 0 && failures-- > 0)
            co_return Failure{AppError{QStringLiteral("KILL_SWITCH_FAILED"), QStringLiteral("refused"), {}}};
        block = policy;
        calls << policy;
        co_return Success();
    }
    QCoro::Task<Result<void>> release() override
    {
        block.reset();
        calls << std::nullopt;
        co_return Success();
    }
    QCoro::Task<bool> isEngaged() override { co_return block.has_value(); }
};

} // namespace lumora::test
