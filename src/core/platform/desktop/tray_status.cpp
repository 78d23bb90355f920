#include "core/platform/desktop/tray_status.h"

namespace lumora {

QString TrayStatus::serverOf(const ConnectionState& state)
{
    if (state.serverName)
        return *state.serverName;
    if (state.serverCountry)
        return *state.serverCountry;
    return QStringLiteral("VPN");
}

TrayStatus TrayStatus::of(const ConnectionState& state)
{
    switch (state.status) {
    case TunnelStatus::connected:
        return {QStringLiteral("Conectado — ") + serverOf(state), false};
    case TunnelStatus::connecting:
    case TunnelStatus::negotiating:
        return {QStringLiteral("Conectando…"), true};
    case TunnelStatus::reconnecting:
        return {QStringLiteral("Reconectando…"), true};
    case TunnelStatus::disconnecting:
        return {QStringLiteral("Desconectando…"), true};
    case TunnelStatus::failed:
        return {QStringLiteral("Error de conexión"), false};
    case TunnelStatus::disconnected:
        break;
    }
    return {QStringLiteral("Desconectado"), false};
}

} // namespace lumora
