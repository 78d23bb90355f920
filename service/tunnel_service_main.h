#pragma once

#include "authority.h"

#include <QDBusConnection>

#include <functional>
#include <memory>

namespace lumora {

using AuthorityFactory = std::function<std::unique_ptr<Authority>(QDBusConnection bus)>;

// The service's program: undoes what a previous run left (its tunnel, its kill switch's block), publishes the tunnel on the system
// bus (DBUS_SYSTEM_BUS_ADDRESS when set) and tears the tunnel down on SIGTERM or SIGINT.
int runTunnelService(int argc, char** argv, const AuthorityFactory& makeAuthority);

} // namespace lumora
