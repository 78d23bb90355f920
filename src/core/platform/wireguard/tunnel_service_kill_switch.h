#pragma once

#include "core/platform/kill_switch.h"

#include <QDBusConnection>

namespace lumora {

// The kill switch of an app that runs as an ordinary user: the root service lumora-tunneld
// writes the block; the block is ours until we release it, even if this program dies.
class TunnelServiceKillSwitch final : public KillSwitch {
public:
    explicit TunnelServiceKillSwitch(QDBusConnection bus);

    QCoro::Task<Result<void>> engage(KillSwitchPolicy policy) override;
    QCoro::Task<Result<void>> release() override;
    QCoro::Task<bool> isEngaged() override;

private:
    QDBusConnection _bus;
};

} // namespace lumora
