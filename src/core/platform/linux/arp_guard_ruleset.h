#pragma once

#include <QString>
#include <QStringList>

namespace lumora {

// The nftables text that keeps the tunnel's IPv4 addresses off the local network: one table of
// our own, `arp lumoravpn`, that drops ARP requests for them arriving on any interface and any
// ARP this machine would send naming them. Otherwise Linux answers for every address it holds
// on every interface, and anyone on the LAN can ask whether this machine is on the VPN and with
// which address. Each text is a whole transaction for `nft -f`, like the kill switch's; the
// kill switch's table (`inet lumoravpn`) is another family's and never touched.
class ArpGuardRuleset {
public:
    // `addresses`: the tunnel's IPv4 addresses, with or without a prefix length.
    static QString guard(const QStringList& addresses);
    static QString remove();
};

} // namespace lumora
