#pragma once

#include <QCoroTask>

namespace lumora {

// Blocks traffic outside the VPN; asked to take effect when the user turns the kill switch on.
class KillSwitch {
public:
    virtual ~KillSwitch() = default;
    virtual QCoro::Task<> engage() = 0;
};

// No platform here blocks traffic itself; the manager's protected reconnect is the kill switch.
class NoOpKillSwitch final : public KillSwitch {
public:
    QCoro::Task<> engage() override { co_return; }
};

} // namespace lumora
