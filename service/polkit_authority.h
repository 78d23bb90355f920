#pragma once

#include "authority.h"

#include <QDBusConnection>

namespace lumora {

// Asks polkit about the caller's unique bus name (never a process id, which can be reused), with
// user interaction allowed: the answer may wait for a password prompt, so it is awaited, never
// blocked on.
class PolkitAuthority final : public Authority {
public:
    static constexpr const char* actionId = "com.lumoravpn.tunnel.connect";

    explicit PolkitAuthority(QDBusConnection bus);
    QCoro::Task<bool> authorize(QString busName) override;

private:
    QDBusConnection _bus;
};

} // namespace lumora
