/*
 * Runs the tunnel service with a factory that builds its authority on polkit.
 */
#include "polkit_authority.h"
#include "tunnel_service_main.h"

int main(int argc, char** argv)
{
    return lumora::runTunnelService(argc, argv, [](QDBusConnection bus) -> std::unique_ptr<lumora::Authority> {
        return std::make_unique<lumora::PolkitAuthority>(std::move(bus));
    });
}
