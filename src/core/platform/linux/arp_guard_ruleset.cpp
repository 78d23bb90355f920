/*
 * Builds nft scripts as text and runs nothing itself. Both scripts begin by replacing the table,
 * so a new guard supersedes the old one and a removal is that same opening with no definition
 * after it.
 */
#include "core/platform/linux/arp_guard_ruleset.h"

namespace lumora {

namespace {
QString replaceTable()
{
    // Creating the table first makes the delete succeed when there was none.
    return QStringLiteral("table arp lumoravpn\ndelete table arp lumoravpn\n");
}
} // namespace

QString ArpGuardRuleset::guard(const QStringList& addresses)
{
    QStringList hosts;
    for (const QString& address : addresses)
        hosts << address.section(QLatin1Char('/'), 0, 0);
    const QString set = QStringLiteral("{ ") + hosts.join(QStringLiteral(", ")) + QStringLiteral(" }");
    return replaceTable()
        + QStringLiteral("table arp lumoravpn {\n"
                         "\tchain input {\n"
                         "\t\ttype filter hook input priority filter; policy accept;\n"
                         "\t\tarp operation request arp daddr ip %1 drop\n"
                         "\t}\n"
                         "\tchain output {\n"
                         "\t\ttype filter hook output priority filter; policy accept;\n"
                         "\t\tarp saddr ip %1 drop\n"
                         "\t}\n"
                         "}\n")
              .arg(set);
}

QString ArpGuardRuleset::remove() { return replaceTable(); }

} // namespace lumora
