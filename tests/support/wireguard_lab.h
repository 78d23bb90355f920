#pragma once

#include "core/platform/amneziawg_obfuscation.h"
#include "core/tunnel/tunnel_config.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

namespace lumora::test {

// Two network namespaces joined by veth, a wireguard-go server peer in one and a web page that
// listens only on the server's tunnel address (10.99.0.1:8080). Everything it started is stopped
// by PID and both namespaces are deleted when it goes.
class WireGuardLab {
public:
    WireGuardLab();
    ~WireGuardLab();

    // Why this machine cannot run the lab, or "" when it can.
    static QString missingFacility();

    bool setUp();
    // The server side's namespace, where peers of other kinds (a VLESS server) can be started.
    const QString& serverNamespace() const { return _server; }
    // The client side's namespace, where the tunnel under test runs.
    const QString& clientNamespace() const { return _client; }
    const QString& serverPublicKey() const { return _serverPublic; }
    const QString& clientPublicKey() const { return _clientPublic; }
    // A config for the client end of the tunnel.
    TunnelConfig clientConfig() const;
    // Fetches the page from the client's namespace; empty when it cannot be reached.
    QByteArray fetch() const;
    // The client namespace's own resolv.conf (what its programs see as /etc/resolv.conf) and
    // what it held at the start: the LAN's resolver.
    QString resolvConfPath() const { return "/etc/netns/" + _client + "/resolv.conf"; }
    static QByteArray lanResolvConf() { return "nameserver 192.168.231.1\n"; }
    // Resolvers on both sides answer every name: the one behind the tunnel (tunnelDns) with the
    // page's address, the LAN's with another, so an answer tells which resolver gave it.
    static QString tunnelDns() { return "10.99.0.1"; }
    static QByteArray tunnelAnswer() { return "10.99.0.1"; }
    static QByteArray lanAnswer() { return "192.0.2.66"; }
    // What a tunnel of ours left in the client namespace (interface lumora0, its policy rules
    // and table, the ARP guard, src_valid_mark, wireguard-go, resolv.conf, the crash record), one
    // text per thing.
    QStringList leftovers() const;
    // The IPv4 address a name resolves to in the client's namespace; empty when it does not.
    QByteArray resolve(const QString& name) const;
    // Runs a command in the client's namespace; its exit code and output.
    static int run(const QStringList& command, QByteArray* output = nullptr, int limitMs = 10000);
    bool inClient(const QStringList& command) const { return in(_client, command); }
    bool inServer(const QStringList& command) const { return in(_server, command); }

    // A TCP listener outside the tunnel, in the server's namespace, that answers "outside ok"
    // over HTTP. An address outside the shared LAN (192.168.231.0/24) stands for the internet:
    // it is added to the server's side, which becomes the client's default gateway.
    bool serveOutside(const QString& address, quint16 port);
    // Fetches http://address:port/ from the client's namespace, within 3 s; curl's exit code
    // (0 answered, 7 refused, 28 no answer in time) and the page.
    int fetchOutside(const QString& address, quint16 port, QByteArray* page = nullptr) const;
    // Like serveOutside, a listener that answers with the address each connection came from
    // (so a page fetched through the tunnel reads "10.99.0.2"); at attackerAddress() it runs on
    // the hostile LAN instead.
    bool serveWhoAmI(const QString& address, quint16 port);

    // A second network on the client, run by an attacker in a namespace of its own. Its DHCP
    // server (busybox udhcpd) leases the client an address in 198.51.100.0/24, a public range
    // that holds the outside host 198.51.100.80, with the classless static routes (option 121)
    // 0.0.0.0/1 and 128.0.0.0/1 through the attacker; the client's DHCP client (busybox
    // udhcpc) applies the lease the way a client's hook does. What the attacker's interface
    // sees (IPv4 and ARP) is captured from before the first DHCP packet.
    bool joinHostileLan();
    // Why this machine cannot run the hostile LAN, or "" when it can.
    static QString missingHostileLanFacility();
    static QString attackerAddress() { return "198.51.100.1"; }
    // What the attacker captured beyond DHCP and the ARP it sent or was answered, one line per
    // packet as tcpdump prints it.
    QStringList capturedBeyondDhcp() const;
    // Whether the attacker's ARP request for `address` gets an answer.
    bool lanArpAnswers(const QString& address) const;
    // Whether the attacker's IPv6 neighbour solicitation for `address` gets an advertisement.
    bool lanNeighbourAnswers(const QString& address);
    // The client's IPv6 link-local address on the hostile LAN.
    QString clientLanLinkLocal() const;
    // Captures what the server's side of the LAN receives (a tcpdump filter), from now on;
    // serverCapture() is its text, payloads included.
    bool captureAtServer(const QString& filter);
    QByteArray serverCapture() const;

    static constexpr quint16 serverPort = 51820;
    // The server's WireGuard port goes silent (every datagram to it dropped, the host still up),
    // or speaks again.
    bool silenceServerPort(bool silent);
    // A second path to the same server: datagrams to `port` reach its WireGuard port, even while
    // that port is silenced.
    bool openSecondPath(quint16 port);

    // Puts an AmneziaWG server in front of the WireGuard server: a relay of the server's own
    // (written from the format, in Python) takes the server's public port and passes what passes
    // its checks to wireguard-go, now behind it on loopback. `modes`: "cookie" (the first
    // initiation gets a cookie reply, later ones need its mac2), "plain-mac1" (the relay writes
    // mac1 for the client the plain WireGuard way). What it saw goes to its log, one line each.
    bool serveAmneziaWg(const AmneziaWgObfuscation& values, const QStringList& modes = {});
    QByteArray amneziaWgServerLog() const;

    struct Datagram {
        bool outgoing = false; // sent by the client
        QByteArray payload;
    };
    // Captures the UDP datagrams on the client's side of the LAN (tcpdump) until takeCapture.
    bool startCapture();
    QList<Datagram> takeCapture();

private:
    bool nft(const QByteArray& rules);
    bool in(const QString& ns, const QStringList& command) const;
    QProcess* start(const QString& ns, const QStringList& command);
    QString writeFile(const QString& name, const QByteArray& value);

    bool startResolver(const QString& address, const QByteArray& answer);
    bool startCapture(const QString& ns, const QString& interface, const QString& filter, const QString& file);

    QString _tag, _server, _client, _attacker, _serverIf, _serverVeth;
    QString _serverPublic, _clientPrivate, _clientPublic;
    QTemporaryDir _dir;
    QList<QProcess*> _processes;
    QProcess* _capture = nullptr;
};

} // namespace lumora::test
