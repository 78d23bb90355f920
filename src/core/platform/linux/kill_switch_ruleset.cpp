#include "core/platform/linux/kill_switch_ruleset.h"

#include <QStringList>

namespace lumora {

namespace {
QString replaceTable()
{
    // Creating the table first makes the delete succeed when there was none.
    return QStringLiteral("table inet lumoravpn\ndelete table inet lumoravpn\n");
}

QString endpointRule(const KillSwitchEndpoint& endpoint)
{
    return QStringLiteral("%1 daddr %2 tcp dport %3 accept")
        .arg(endpoint.isIpv6() ? QStringLiteral("ip6") : QStringLiteral("ip"), endpoint.address)
        .arg(endpoint.port);
}
} // namespace

QString KillSwitchRuleset::block(const KillSwitchPolicy& policy, const Tunnel& tunnel)
{
    QStringList rules{
        QStringLiteral("oifname \"lo\" accept"),
        // What the VLESS redirection sent into the core: the hook still names the device it
        // first chose.
        QStringLiteral("ip daddr 127.0.0.0/8 accept"),
        QStringLiteral("oifname \"%1\" accept").arg(tunnel.interfaceName),
        // WireGuard's own encrypted packets (and the AmneziaWG relay's, marked alike), whatever
        // their endpoint: only a process with CAP_NET_ADMIN can mark its packets.
        QStringLiteral("meta mark %1 accept").arg(tunnel.mark),
    };
    if (tunnel.coreUid)
        rules << QStringLiteral("meta skuid %1 meta l4proto tcp accept").arg(*tunnel.coreUid);
    // A UDP server passes by that mark alone: opened by address, any program could reach it in
    // the clear. The backend (and the VLESS servers) are reached over TCP by the app itself.
    for (const KillSwitchEndpoint& endpoint : policy.endpoints) {
        if (endpoint.protocol == KillSwitchEndpoint::Protocol::tcp)
            rules << endpointRule(endpoint);
    }
    rules << QStringLiteral("udp sport 68 udp dport 67 accept") << QStringLiteral("udp sport 546 udp dport 547 accept")
          << QStringLiteral("icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } accept")
          // Names are asked through the tunnel only, even where the local network passes.
          << QStringLiteral("udp dport 53 reject with icmpx type admin-prohibited")
          << QStringLiteral("tcp dport 53 reject with tcp reset");
    if (policy.allowLocalNetwork) {
        rules << QStringLiteral("ip daddr { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/4, "
                                "255.255.255.255 } accept")
              << QStringLiteral("ip6 daddr { fc00::/7, fe80::/10, ff00::/8 } accept");
    }
    // Refused, not dropped: programs fail at once instead of waiting.
    rules << QStringLiteral("meta l4proto tcp reject with tcp reset")
          << QStringLiteral("reject with icmpx type admin-prohibited");

    QString text = replaceTable();
    text += QStringLiteral("table inet lumoravpn {\n\tchain output {\n"
                           "\t\ttype filter hook output priority filter; policy accept;\n");
    for (const QString& rule : std::as_const(rules))
        text += QStringLiteral("\t\t") + rule + QLatin1Char('\n');
    text += QStringLiteral("\t}\n}\n");
    return text;
}

// With no definition after it, the table is simply gone, whether or not a block was in place.
QString KillSwitchRuleset::release() { return replaceTable(); }

} // namespace lumora
