/*
 * Turns addresses and prefixes into the `ip` argument lists that send a family through the tunnel
 * and take that back. Ranges are parsed to bytes and compared by their leading bits, on which both
 * the overlap test and the choice of local subnets rest. interfaceAddresses feeds localSubnets,
 * whose result bypassSteps turns into routes beside the tunnel's default route from routeSteps.
 * Apart from reading the interface list nothing here touches the system: the caller runs the
 * steps.
 */
#include "core/platform/linux/full_tunnel_routes.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <array>
#include <optional>

namespace lumora {

namespace {
// The bytes are in network order, and IPv4 uses just the first four. Host bits may still be set:
// contains() ignores them and networkText() clears them.
struct Range {
    int family = 4;
    std::array<unsigned char, 16> bytes{};
    int prefix = 0;
};

std::optional<Range> parseRange(const QString& text)
{
    Range range;
    const int slash = text.indexOf(QLatin1Char('/'));
    const QByteArray address = (slash < 0 ? text : text.left(slash)).toLatin1();
    range.family = address.contains(':') ? 6 : 4;
    const int bits = range.family == 6 ? 128 : 32;
    if (::inet_pton(range.family == 6 ? AF_INET6 : AF_INET, address.constData(), range.bytes.data()) != 1)
        return std::nullopt;
    bool number = true;
    range.prefix = slash < 0 ? bits : text.mid(slash + 1).toInt(&number);
    if (!number || range.prefix < 0 || range.prefix > bits)
        return std::nullopt;
    return range;
}

// Whether `outer` holds every address of `inner`.
bool contains(const Range& outer, const Range& inner)
{
    // A longer prefix is a smaller range, so a /24 can never hold a /16.
    if (outer.family != inner.family || outer.prefix > inner.prefix)
        return false;
    const int whole = outer.prefix / 8;
    for (int i = 0; i < whole; ++i) {
        if (outer.bytes[i] != inner.bytes[i])
            return false;
    }
    const int rest = outer.prefix % 8;
    if (rest == 0)
        return true;
    // Compares the bits left over after the whole bytes. For fc00::/7 there are no whole bytes and
    // 7 bits left, so the mask is 0xfe: 0xfd & 0xfe is 0xfc, and fd00::1 is inside.
    const auto mask = static_cast<unsigned char>(0xff << (8 - rest));
    return (outer.bytes[whole] & mask) == (inner.bytes[whole] & mask);
}

QString networkText(Range range)
{
    const int bits = range.family == 6 ? 128 : 32;
    for (int bit = range.prefix; bit < bits; ++bit)
        range.bytes[bit / 8] &= static_cast<unsigned char>(~(0x80 >> (bit % 8)));
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(range.family == 6 ? AF_INET6 : AF_INET, range.bytes.data(), text, sizeof text);
    return QString::fromLatin1(text);
}

int prefixLengthOf(const unsigned char* mask, int bytes)
{
    int length = 0;
    for (int i = 0; i < bytes; ++i) {
        for (int bit = 7; bit >= 0 && (mask[i] >> bit & 1); --bit)
            ++length;
        if (mask[i] != 0xff)
            break;
    }
    return length;
}

QString familyFlag(int family) { return family == 6 ? QStringLiteral("-6") : QStringLiteral("-4"); }

const char* const localRanges[] = {"10.0.0.0/8",     "172.16.0.0/12", "192.168.0.0/16",
                                   "169.254.0.0/16", "fc00::/7",      "fe80::/10"};
// IPv6 link-local addresses are used with their interface, which no route of the tunnel's has.
const char* const linkLocal6 = "fe80::/10";
} // namespace

bool isLocalNetworkRange(const QString& range)
{
    const auto parsed = parseRange(range);
    if (!parsed)
        return false;
    for (const char* local : localRanges) {
        if (contains(*parseRange(QString::fromLatin1(local)), *parsed))
            return true;
    }
    return false;
}

bool rangesOverlap(const QString& a, const QString& b)
{
    const auto first = parseRange(a);
    const auto second = parseRange(b);
    // Two prefixes are either nested or apart, so testing containment both ways finds every
    // overlap. Text that does not parse overlaps nothing.
    return first && second && (contains(*first, *second) || contains(*second, *first));
}

QList<InterfaceAddress> FullTunnelRoutes::interfaceAddresses()
{
    QList<InterfaceAddress> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs also lists interfaces that have no address or netmask, and those entries
        // carry null pointers.
        if (!entry->ifa_addr || !entry->ifa_netmask || !entry->ifa_name)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        int prefix = 0;
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            const auto* mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
            ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
            prefix = prefixLengthOf(reinterpret_cast<const unsigned char*>(&mask->sin_addr), 4);
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            const auto* mask = reinterpret_cast<const sockaddr_in6*>(entry->ifa_netmask);
            ::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text);
            prefix = prefixLengthOf(mask->sin6_addr.s6_addr, 16);
        } else {
            continue;
        }
        found << InterfaceAddress{QString::fromLocal8Bit(entry->ifa_name), QString::fromLatin1(text), prefix};
    }
    ::freeifaddrs(list);
    return found;
}

QList<InterfaceAddress> FullTunnelRoutes::localSubnets(const QList<InterfaceAddress>& addresses, int family,
                                                       const QString& tunnelInterface, const QStringList& claimed)
{
    QList<InterfaceAddress> subnets;
    for (const InterfaceAddress& entry : addresses) {
        // Joined to one text so that parseRange checks the address and the prefix together.
        auto range = parseRange(entry.address + QLatin1Char('/') + QString::number(entry.prefixLength));
        if (!range || range->family != family || entry.interfaceName == QLatin1String("lo")
            || entry.interfaceName == tunnelInterface)
            continue;
        const QString network = networkText(*range);
        const QString subnet = network + QLatin1Char('/') + QString::number(range->prefix);
        // A directly connected subnet with public addresses is left out here, so its traffic stays
        // in the tunnel.
        if (!isLocalNetworkRange(subnet) || rangesOverlap(subnet, QString::fromLatin1(linkLocal6)))
            continue;
        bool taken = false;
        for (const QString& own : claimed)
            taken = taken || rangesOverlap(subnet, own);
        // A table holds one route per subnet.
        for (const InterfaceAddress& kept : std::as_const(subnets))
            taken = taken || (kept.address == network && kept.prefixLength == range->prefix);
        if (!taken)
            subnets << InterfaceAddress{entry.interfaceName, network, range->prefix, entry.address};
    }
    return subnets;
}

QList<QStringList> FullTunnelRoutes::routeSteps(int family, const QString& tunnelInterface)
{
    // The default route matches whatever no longer prefix in the table matches, so the subnets
    // from bypassSteps win over it in either order of adding.
    const QString all = family == 6 ? QStringLiteral("::/0") : QStringLiteral("0.0.0.0/0");
    return {{familyFlag(family), QStringLiteral("route"), QStringLiteral("add"), all, QStringLiteral("dev"),
             tunnelInterface, QStringLiteral("table"), QString::number(table)}};
}

QList<QStringList> FullTunnelRoutes::bypassSteps(int family, const QList<InterfaceAddress>& subnets)
{
    QList<QStringList> steps;
    for (const InterfaceAddress& subnet : subnets) {
        QStringList step{familyFlag(family),
                         QStringLiteral("route"),
                         QStringLiteral("add"),
                         subnet.address + QLatin1Char('/') + QString::number(subnet.prefixLength),
                         QStringLiteral("dev"),
                         subnet.interfaceName,
                         QStringLiteral("table"),
                         QString::number(table)};
        // The kernel drops an IPv4 route with its source address: a lease that ends takes its copy along.
        if (family == 4 && !subnet.source.isEmpty())
            step << QStringLiteral("src") << subnet.source;
        steps << step;
    }
    return steps;
}

QStringList FullTunnelRoutes::ruleStep(int family)
{
    // The mark has the same number as the table. WireGuard's own packets carry it and skip this
    // rule; without the "not" they would be routed back into the tunnel.
    return {familyFlag(family),       QStringLiteral("rule"),   QStringLiteral("add"),
            QStringLiteral("priority"), QString::number(rulePriority), QStringLiteral("not"),
            QStringLiteral("fwmark"),  QString::number(table),  QStringLiteral("table"),
            QString::number(table)};
}

QList<QStringList> FullTunnelRoutes::undoSteps(int family)
{
    // The rules go before the routes, so no rule is left pointing at an emptied table. The
    // selectors repeat those of ruleStep, and a change there has to be made here as well.
    const QString number = QString::number(table);
    return {{familyFlag(family), QStringLiteral("rule"), QStringLiteral("del"), QStringLiteral("priority"),
             QString::number(formerSuppressPriority), QStringLiteral("table"), QStringLiteral("main"),
             QStringLiteral("suppress_prefixlength"), QStringLiteral("0")},
            {familyFlag(family), QStringLiteral("rule"), QStringLiteral("del"), QStringLiteral("priority"),
             QString::number(rulePriority), QStringLiteral("not"), QStringLiteral("fwmark"), number,
             QStringLiteral("table"), number},
            {familyFlag(family), QStringLiteral("route"), QStringLiteral("flush"), QStringLiteral("table"), number}};
}

} // namespace lumora
