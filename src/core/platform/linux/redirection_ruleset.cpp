#include "core/platform/linux/redirection_ruleset.h"

namespace lumora {

namespace {
QString replaceTable()
{
    // Creating the table first makes the delete succeed when there was none.
    return QStringLiteral("table inet lumoravpn_vless\ndelete table inet lumoravpn_vless\n");
}
} // namespace

QString RedirectionRuleset::redirect(uid_t coreUid, quint16 redirectPort, quint16 dnsPort)
{
    const QString uid = QString::number(coreUid);
    QString text = replaceTable();
    text += QStringLiteral(
                "table inet lumoravpn_vless {\n"
                "\tchain into_core {\n"
                "\t\ttype nat hook output priority -100; policy accept;\n"
                "\t\tmeta skuid %1 return\n"
                "\t\tmeta nfproto ipv4 udp dport 53 redirect to :%3\n"
                "\t\tmeta nfproto ipv4 tcp dport 53 redirect to :%3\n"
                "\t\tip daddr 127.0.0.0/8 return\n"
                "\t\tmeta nfproto ipv4 meta l4proto tcp redirect to :%2\n"
                "\t}\n"
                "\tchain output {\n"
                "\t\ttype filter hook output priority filter; policy accept;\n"
                "\t\toifname \"lo\" accept\n"
                // Redirected into the core: the hook still names the device it first chose.
                "\t\tip daddr 127.0.0.0/8 accept\n"
                "\t\tmeta skuid %1 accept\n"
                "\t\tudp sport 68 udp dport 67 accept\n"
                "\t\tudp sport 546 udp dport 547 accept\n"
                "\t\ticmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } accept\n"
                // Refused, not dropped: programs fall back to TCP or IPv4 at once.
                "\t\tmeta l4proto tcp reject with tcp reset\n"
                "\t\treject with icmpx type admin-prohibited\n"
                "\t}\n"
                "}\n")
                .arg(uid)
                .arg(redirectPort)
                .arg(dnsPort);
    return text;
}

QString RedirectionRuleset::remove() { return replaceTable(); }

} // namespace lumora
