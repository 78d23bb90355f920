#pragma once

#include <QString>

#include <sys/types.h>

namespace lumora {

// The nftables text that carries the machine's own traffic into the VLESS core, in a table of
// its own (`inet lumoravpn_vless`, apart from the kill switch's): every IPv4 TCP connection is
// redirected to the core's redirect door and every name query (port 53, UDP and TCP, to any
// address) to its DNS door; everything else that would leave is refused — other UDP, IPv6, ICMP
// — but loopback, DHCP and IPv6 neighbour discovery. The core's own traffic, told by its uid and
// never by an address, is left alone. Each text is one `nft -f` transaction.
class RedirectionRuleset {
public:
    static constexpr const char* table = "lumoravpn_vless";

    static QString redirect(uid_t coreUid, quint16 redirectPort, quint16 dnsPort);
    static QString remove();
};

} // namespace lumora
