#pragma once

#include <QCoroTask>

namespace lumora {

// Points the operating system's SOCKS proxy at the local Xray proxy (127.0.0.1:10808) and back.
class SystemProxy {
public:
    virtual ~SystemProxy() = default;
    // True if the proxy was set anywhere.
    virtual QCoro::Task<bool> enable() = 0;
    virtual QCoro::Task<> disable() = 0;
    // Puts back what an earlier run of the program changed and could not undo (it crashed or
    // was killed); nothing when it left nothing behind.
    virtual QCoro::Task<> recover() { co_return; }
};

} // namespace lumora
