#pragma once

#include "core/platform/kill_switch.h"
#include "core/platform/linux/kill_switch_ruleset.h"
#include "core/platform/process_runner.h"

namespace lumora {

// The kill switch on Linux, as root: the ruleset handed to `nft -f -` as one transaction. Used
// by the root service and by a root process in-process.
class NftablesKillSwitch final : public KillSwitch {
public:
    explicit NftablesKillSwitch(ProcessRunner& runner, KillSwitchRuleset::Tunnel tunnel = {});

    // Why this process cannot block traffic, or "" when it can.
    static QString missingFacility();

    QCoro::Task<Result<void>> engage(KillSwitchPolicy policy) override;
    QCoro::Task<Result<void>> release() override;
    QCoro::Task<bool> isEngaged() override;

private:
    QCoro::Task<Result<void>> apply(QString transaction);

    ProcessRunner& _runner;
    KillSwitchRuleset::Tunnel _tunnel;
};

} // namespace lumora
