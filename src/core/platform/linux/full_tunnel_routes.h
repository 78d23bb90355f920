#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lumora {

// An address of one of this machine's interfaces with the length of its subnet's prefix.
struct InterfaceAddress {
    QString interfaceName;
    QString address;
    int prefixLength = 0;
    // Of a subnet: the machine's own address in it.
    QString source;

    bool operator==(const InterfaceAddress&) const = default;
};

// The policy routing of a full tunnel, as `ip` argument lists. Every packet of the family that
// does not carry WireGuard's firewall mark looks at the tunnel's table first, and that table
// ends in the tunnel: no route the local network hands out (DHCP routes, router
// advertisements, a subnet of any range) is even looked at. With the local network allowed,
// the directly connected subnets in the private and link-local ranges are copied into the
// tunnel's table, so those, and nothing else, go out directly.
class FullTunnelRoutes {
public:
    static constexpr int table = 19542;
    static constexpr int rulePriority = 19541;
    // The rule that let the main table answer first (before the tunnel's table came first);
    // a crash record of that time may still hold it, so teardown removes it too.
    static constexpr int formerSuppressPriority = 19540;

    // This machine's interface addresses, as the kernel has them now.
    static QList<InterfaceAddress> interfaceAddresses();

    // The subnets of `addresses` that may pass the tunnel by: of the family (4 or 6), not on
    // loopback or the tunnel, inside the private or (IPv4) link-local ranges, and overlapping
    // none of `claimed` (the tunnel's own addresses, resolvers and narrower ranges, which the
    // local network must not take over). One entry per subnet: its network address and prefix.
    // IPv6 link-local needs none: such a packet names its interface, which the tunnel's route
    // does not match, so it never takes the tunnel anyway.
    static QList<InterfaceAddress> localSubnets(const QList<InterfaceAddress>& addresses, int family,
                                                const QString& tunnelInterface, const QStringList& claimed);

    // The steps that route the family into `tunnelInterface`: the table's routes first, the rule
    // last, so the rule never points at a half-made table.
    static QList<QStringList> routeSteps(int family, const QString& tunnelInterface);
    static QList<QStringList> bypassSteps(int family, const QList<InterfaceAddress>& subnets);
    static QStringList ruleStep(int family);
    // Undoes the steps (and the former suppress rule); each may find its change already gone.
    static QList<QStringList> undoSteps(int family);
};

// Whether the range ("10.0.0.0/8", "fd00::1") lies in the private or link-local ranges.
bool isLocalNetworkRange(const QString& range);
// Whether two ranges share an address.
bool rangesOverlap(const QString& a, const QString& b);

} // namespace lumora
