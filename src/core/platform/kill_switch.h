#pragma once

#include <QCoroTask>

namespace lumora {

// Asks the platform to block traffic outside the VPN.
class KillSwitch {
public:
    virtual ~KillSwitch() = default;
    virtual QCoro::Task<> engage() = 0;
};

} // namespace lumora
