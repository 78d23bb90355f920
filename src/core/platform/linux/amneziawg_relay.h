#pragma once

#include "core/platform/amneziawg_obfuscation.h"
#include "core/platform/linux/amneziawg_framing.h"
#include "core/platform/linux/wireguard_macs.h"
#include "core/utils/clock.h"
#include "core/utils/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>
#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>

namespace lumora {

// A UDP relay between an unmodified WireGuard interface and a peer that speaks AmneziaWG: the
// interface's peer endpoint is the relay's loopback port; the relay rewrites every message for
// the wire (junk before each initiation, the peer's types and prefixes, MACs for the form each
// side checks) and back. The peer's cookie replies are bound to the relay's mac1, so the relay
// opens them itself and supplies mac2 while the cookie is fresh. Both sockets are non-blocking
// and read on the event loop. The wire socket is bound to no address, so each datagram leaves
// by the route of the moment.
class AmneziaWgRelay final : public QObject {
    Q_OBJECT
public:
    struct Options {
        AmneziaWgObfuscation obfuscation;
        QByteArray interfacePublicKey; // raw 32 bytes: the party behind the interface
        QByteArray peerPublicKey;      // raw 32 bytes: the party on the wire
        // The peer's address; empty: the first peer whose initiation passes mac1 (a server's side).
        QString peerAddress;
        quint16 peerPort = 0;
        quint16 wirePort = 0;          // 0: any
        bool wireIpv6 = false;         // the wire socket's family when the peer is not yet known
        int firewallMark = 0;          // SO_MARK of the wire socket; 0: none
    };

    AmneziaWgRelay(Clock& clock, Options options);
    ~AmneziaWgRelay() override;

    // Opens both sockets; the loopback port the interface is to send to, or why not.
    Result<quint16> open();
    // Only datagrams from 127.0.0.1 at this port are the interface's, and replies go there.
    void setInterfacePort(quint16 port) { _interfacePort = port; }
    quint16 wirePort() const;

private:
    struct Socket {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        void close();
    };

    static constexpr int batchSize = 32;
    // Room for the largest WireGuard datagram over a 1500-byte path and then some.
    static constexpr int slotSize = 2048;

    int receiveBatch(int fd);
    void queue(int fd, const char* datagram, qsizetype size, const sockaddr* to, socklen_t toSize);
    void flush();
    void readInterface();
    void readWire();
    void fromInterface(char* datagram, qsizetype size);
    void fromWire(char* datagram, qsizetype size, const sockaddr_storage& from, socklen_t fromSize);
    void sendInitiation(const QByteArray& plain);
    void sendHandshake(AmneziaWgFraming::Message kind, const QByteArray& plain);
    // Queued: `datagram` lies in the batch just received, which lives until the flush.
    void toWire(const char* datagram, qsizetype size);
    void toInterface(const char* datagram, qsizetype size, bool now = false);
    // At once, after what is queued: for datagrams made here.
    void sendNow(int fd, QByteArrayView datagram, const sockaddr* to, socklen_t toSize);
    bool isPeer(const sockaddr_storage& from, socklen_t fromSize) const;
    QByteArray freshCookie() const;

    Clock& _clock;
    Options _options;
    AmneziaWgFraming _framing;
    WireGuardMacs _toPeer;
    WireGuardMacs _toInterface;
    Socket _interface;
    Socket _wire;
    quint16 _interfacePort = 0;
    sockaddr_storage _peer {};
    socklen_t _peerSize = 0;
    QByteArray _sentMac1;
    QByteArray _lastInitiation;
    QDateTime _lastInitiationAt;
    QByteArray _cookie;
    QDateTime _cookieAt;

    // The batch just received, and the datagrams of it waiting to go.
    char _slots[batchSize][slotSize];
    sockaddr_storage _sources[batchSize];
    socklen_t _sourceSizes[batchSize];
    qsizetype _sizes[batchSize];
    struct Queue {
        int fd = -1;
        int count = 0;
        mmsghdr headers[batchSize];
        iovec vectors[batchSize];
    } _queued;
    sockaddr_in _interfaceAddress {};
};

} // namespace lumora
