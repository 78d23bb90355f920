/*
 * Maps a connection profile to its names and colour through a chain of checks where the first
 * match wins, and a latency to one of three colours.
 */
#include "features/connection/presentation/transport_display.h"

namespace lumora {

TransportDisplay TransportDisplay::resolve(const ConnectionProfile& profile)
{
    // Lower-cased copies make the comparisons ignore case, so "TLS" and "tls" match alike.
    const QString transport = profile.transport.toLower();
    const QString protocol = profile.protocol.toLower();
    // An Xray config decides by its presence, even when the transport text says "tls".
    if (transport == QLatin1String("xray") || profile.xrayConfig)
        return {QStringLiteral("XRAY"), QStringLiteral("Xray (CDN-fronted tunnel)"), QColor(0xE5, 0x39, 0x35)};
    if (transport == QLatin1String("tls") || profile.tlsConfig)
        return {QStringLiteral("TLS"), QStringLiteral("TLS Tunnel"), QColor(0xFF, 0x98, 0x00)};
    if (protocol == QLatin1String("amneziawg") || protocol == QLatin1String("obfuscated_amnezia"))
        return {QStringLiteral("AWG"), QStringLiteral("AmneziaWG (obfuscated)"), QColor(0x1A, 0x73, 0xE8)};
    return {QStringLiteral("WG"), QStringLiteral("WireGuard (direct)"), QColor(0x00, 0xC8, 0x53)};
}

QColor TransportDisplay::latencyColor(int latencyMs)
{
    if (latencyMs < 50)
        return QColor(0x00, 0xC8, 0x53);
    if (latencyMs < 150)
        return QColor(0xFF, 0xC1, 0x07);
    return QColor(0xE5, 0x39, 0x35);
}

} // namespace lumora
