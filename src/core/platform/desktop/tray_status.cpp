/*
 * Derives the tray's label and busy flag from a connection state, with ConnectionStatusLook
 * supplying both.
 */
#include "core/platform/desktop/tray_status.h"

#include "features/connection/presentation/connection_status_look.h"

namespace lumora {

QString TrayStatus::serverOf(const ConnectionState& state)
{
    // Presence decides, not content: a name that is set but empty still wins over the country.
    if (state.serverName)
        return *state.serverName;
    if (state.serverCountry)
        return *state.serverCountry;
    return QStringLiteral("VPN");
}

TrayStatus TrayStatus::of(const ConnectionState& state)
{
    return {ConnectionStatusLook::trayLabel(state.status, serverOf(state), state.proxyOnly),
            ConnectionStatusLook::entryFor(state.status).busy};
}

} // namespace lumora
