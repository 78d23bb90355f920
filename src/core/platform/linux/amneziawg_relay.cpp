/*
 * Moves datagrams between a loopback socket facing the WireGuard interface and a wire socket
 * facing the peer, rewriting each on the way. A socket notifier starts a read loop that receives a
 * batch into shared slots, translates each datagram and flushes before the next batch. Transport
 * messages are changed in place and queued by pointer, while handshakes and junk are built anew
 * and sent at once. Call open first, then setInterfacePort; until the port is set, traffic from
 * and to the interface is dropped.
 */
#include "core/platform/linux/amneziawg_relay.h"

#include <QLoggingCategory>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <unistd.h>

namespace lumora {

Q_LOGGING_CATEGORY(lcRelay, "lumora.tunnel.amneziawg")

namespace {
using Message = AmneziaWgFraming::Message;

// A cookie is good for two minutes; stop using it a little before the peer stops taking it.
constexpr qint64 cookieLifetimeMs = 115 * 1000;
// A cookie answers the initiation just sent: that one goes again at once, with mac2, instead of
// waiting for the interface's retry five seconds later.
constexpr qint64 initiationResendMs = 5 * 1000;

// Reads errno, so it has to be called right after the system call that failed.
QString socketError(const char* what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))); }

AppError relayFailure(const QString& why)
{
    return AppError{QStringLiteral("TUNNEL_CONNECT_FAILED"),
                    QStringLiteral("No se pudo abrir el relé de ofuscación AmneziaWG (%1).").arg(why), {}};
}

// The bound port in host byte order, which is how a port the kernel picked for a bind to port 0
// becomes known; 0 when the lookup fails.
quint16 portOf(int fd)
{
    sockaddr_storage address {};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}
} // namespace

void AmneziaWgRelay::Socket::close()
{
    // The notifier goes before the descriptor, so it never watches a closed number or one the
    // system has since given to another file.
    notifier.reset();
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

AmneziaWgRelay::AmneziaWgRelay(Clock& clock, Options options)
    : _clock(clock), _options(std::move(options)), _framing(_options.obfuscation), _toPeer(_options.peerPublicKey),
      _toInterface(_options.interfacePublicKey)
{
}

AmneziaWgRelay::~AmneziaWgRelay()
{
    // Queued entries name a descriptor and point into this object's buffers, so they go out while
    // both still exist.
    flush();
    _interface.close();
    _wire.close();
}

quint16 AmneziaWgRelay::wirePort() const { return _wire.fd >= 0 ? portOf(_wire.fd) : 0; }

// A failure may leave a socket open; it stays in its member and the destructor closes it.
Result<quint16> AmneziaWgRelay::open()
{
    bool ipv6 = _options.wireIpv6;
    // A configured peer decides the socket's family and overrides wireIpv6. Without one, _peerSize
    // stays 0, which means no peer throughout this class, until fromWire learns an address.
    if (!_options.peerAddress.isEmpty()) {
        const QByteArray text = _options.peerAddress.toLatin1();
        auto* v4 = reinterpret_cast<sockaddr_in*>(&_peer);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&_peer);
        if (::inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(_options.peerPort);
            _peerSize = sizeof(sockaddr_in);
            ipv6 = false;
        } else if (::inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(_options.peerPort);
            _peerSize = sizeof(sockaddr_in6);
            ipv6 = true;
        } else {
            return Failure{relayFailure(QStringLiteral("el servidor debe ser una dirección IP"))};
        }
    }

    _wire.fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_wire.fd < 0)
        return Failure{relayFailure(socketError("socket"))};
    // The tunnel's mark keeps these datagrams off the tunnel, as WireGuard's own are.
    if (_options.firewallMark != 0
        && ::setsockopt(_wire.fd, SOL_SOCKET, SO_MARK, &_options.firewallMark, sizeof _options.firewallMark) != 0)
        return Failure{relayFailure(socketError("SO_MARK"))};
    sockaddr_storage any {};
    socklen_t anySize = 0;
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&any);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_any;
        a->sin6_port = htons(_options.wirePort);
        anySize = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&any);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_ANY);
        a->sin_port = htons(_options.wirePort);
        anySize = sizeof(sockaddr_in);
    }
    if (::bind(_wire.fd, reinterpret_cast<sockaddr*>(&any), anySize) != 0)
        return Failure{relayFailure(socketError("bind"))};

    _interface.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_interface.fd < 0)
        return Failure{relayFailure(socketError("socket"))};
    // The port is left at 0, so the kernel picks a free one and portOf reports it at the end. This
    // side is IPv4 even when the wire is IPv6.
    sockaddr_in loopback {};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(_interface.fd, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) != 0)
        return Failure{relayFailure(socketError("bind"))};

    // Notifiers are made only once both sockets are bound, so no handler runs on a half-open
    // relay.
    _wire.notifier = std::make_unique<QSocketNotifier>(_wire.fd, QSocketNotifier::Read);
    connect(_wire.notifier.get(), &QSocketNotifier::activated, this, &AmneziaWgRelay::readWire);
    _interface.notifier = std::make_unique<QSocketNotifier>(_interface.fd, QSocketNotifier::Read);
    connect(_interface.notifier.get(), &QSocketNotifier::activated, this, &AmneziaWgRelay::readInterface);
    return Success(portOf(_interface.fd));
}

// Datagrams come and go in batches, a system call each way per batch rather than per datagram.
int AmneziaWgRelay::receiveBatch(int fd)
{
    // The headers are filled anew for each batch because recvmmsg writes to them: msg_namelen goes
    // in as the room for the sender's address and comes out as its real length.
    mmsghdr headers[batchSize] {};
    iovec vectors[batchSize];
    for (int i = 0; i < batchSize; ++i) {
        vectors[i] = {_slots[i], slotSize};
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
        headers[i].msg_hdr.msg_name = &_sources[i];
        headers[i].msg_hdr.msg_namelen = sizeof _sources[i];
    }
    // With nothing waiting this is -1; the loop below is then skipped and the callers stop
    // reading.
    const int received = ::recvmmsg(fd, headers, batchSize, MSG_DONTWAIT, nullptr);
    for (int i = 0; i < received; ++i) {
        // Longer than any WireGuard message over this path: not one.
        _sizes[i] = (headers[i].msg_hdr.msg_flags & MSG_TRUNC) ? -1 : qsizetype(headers[i].msg_len);
        _sourceSizes[i] = headers[i].msg_hdr.msg_namelen;
    }
    return received;
}

// Keeps pointers to the datagram and the address, not copies, so both must stay valid and
// unchanged until the flush. The single queue serves one descriptor at a time: a datagram for the
// other socket first sends out what is waiting.
void AmneziaWgRelay::queue(int fd, const char* datagram, qsizetype size, const sockaddr* to, socklen_t toSize)
{
    if (_queued.fd != fd)
        flush();
    _queued.fd = fd;
    const int i = _queued.count++;
    _queued.vectors[i] = {const_cast<char*>(datagram), size_t(size)};
    _queued.headers[i] = {};
    _queued.headers[i].msg_hdr.msg_iov = &_queued.vectors[i];
    _queued.headers[i].msg_hdr.msg_iovlen = 1;
    _queued.headers[i].msg_hdr.msg_name = const_cast<sockaddr*>(to);
    _queued.headers[i].msg_hdr.msg_namelen = toSize;
    // Flushing at 32 keeps the next index inside the arrays.
    if (_queued.count == batchSize)
        flush();
}

void AmneziaWgRelay::flush()
{
    // A full socket buffer drops the rest, as the network would.
    if (_queued.count > 0)
        ::sendmmsg(_queued.fd, _queued.headers, unsigned(_queued.count), MSG_DONTWAIT);
    // Cleared whatever sendmmsg managed to send, so unsent datagrams are not tried again.
    _queued.count = 0;
}

void AmneziaWgRelay::readInterface()
{
    // A batch that is not full means the socket is drained: 70 waiting datagrams are read as 32,
    // 32 and 6, with no fourth call.
    for (;;) {
        const int received = receiveBatch(_interface.fd);
        if (received <= 0)
            break;
        for (int i = 0; i < received; ++i) {
            const auto* from = reinterpret_cast<const sockaddr_in*>(&_sources[i]);
            // Only the interface's own socket: another local program cannot speak through us.
            if (_sizes[i] < 0 || _interfacePort == 0 || from->sin_family != AF_INET
                || from->sin_addr.s_addr != htonl(INADDR_LOOPBACK) || ntohs(from->sin_port) != _interfacePort)
                continue;
            fromInterface(_slots[i], _sizes[i]);
        }
        // Has to come before the next receiveBatch, which overwrites the slots that queued entries
        // still point to.
        flush();
        if (received < batchSize)
            break;
    }
}

void AmneziaWgRelay::readWire()
{
    for (;;) {
        const int received = receiveBatch(_wire.fd);
        if (received <= 0)
            break;
        for (int i = 0; i < received; ++i) {
            // A size of -1 marks a datagram that was cut off on receipt.
            if (_sizes[i] >= 0)
                fromWire(_slots[i], _sizes[i], _sources[i], _sourceSizes[i]);
        }
        flush();
        if (received < batchSize)
            break;
    }
}

void AmneziaWgRelay::fromInterface(char* datagram, qsizetype size)
{
    const QByteArrayView view(datagram, size);
    switch (AmneziaWgFraming::plainKind(view)) {
    case Message::transport:
        // The hot path: the type in place, nothing copied.
        qToLittleEndian(_framing.wireType(Message::transport), datagram);
        toWire(datagram, size);
        return;
    case Message::initiation:
        // Copied out of the slot because the message is kept for a possible resend, long after the
        // batch is overwritten.
        sendInitiation(view.toByteArray());
        return;
    case Message::response:
        sendHandshake(Message::response, view.toByteArray());
        return;
    // The interface's own cookie is bound to the mac1 the relay wrote for it, which the peer never
    // saw; the peer retries on its own.
    case Message::cookieReply:
    case Message::unknown:
        return;
    }
}

void AmneziaWgRelay::sendInitiation(const QByteArray& plain)
{
    // On a server's side there is nobody to send to until a peer has made contact.
    if (_peerSize == 0)
        return;
    // The plain form is kept, not the wire form, so that a resend gets a new prefix and MACs that
    // include the cookie.
    _lastInitiation = plain;
    _lastInitiationAt = _clock.now();
    for (const QByteArray& junk : _framing.junk())
        sendNow(_wire.fd, junk, reinterpret_cast<const sockaddr*>(&_peer), _peerSize);
    sendHandshake(Message::initiation, plain);
}

void AmneziaWgRelay::sendHandshake(Message kind, const QByteArray& plain)
{
    const QByteArray wire = _framing.obfuscated(kind, plain, _toPeer, freshCookie());
    const QByteArrayView body = _framing.body(kind, wire);
    // A handshake ends in mac1 followed by mac2: in a 148-byte initiation with 16-byte MACs, mac1
    // starts at 116. It is kept because a cookie reply opens only with the mac1 it answers; the
    // next handshake replaces it, so a late reply to an earlier one fails.
    _sentMac1 = body.sliced(body.size() - 2 * WireGuardMacs::macSize, WireGuardMacs::macSize).toByteArray();
    sendNow(_wire.fd, wire, reinterpret_cast<const sockaddr*>(&_peer), _peerSize);
}

QByteArray AmneziaWgRelay::freshCookie() const
{
    if (_cookie.isEmpty() || _cookieAt.msecsTo(_clock.now()) >= cookieLifetimeMs)
        return {};
    return _cookie;
}

// Compares family, port and address one by one rather than the whole structures, so other fields,
// such as an IPv6 flow label, do not make the same peer look different.
bool AmneziaWgRelay::isPeer(const sockaddr_storage& from, socklen_t fromSize) const
{
    if (_peerSize == 0 || fromSize != _peerSize || from.ss_family != _peer.ss_family)
        return false;
    if (from.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&from);
        const auto* b = reinterpret_cast<const sockaddr_in*>(&_peer);
        return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
    }
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&from);
    const auto* b = reinterpret_cast<const sockaddr_in6*>(&_peer);
    return a->sin6_port == b->sin6_port && std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0;
}

void AmneziaWgRelay::fromWire(char* datagram, qsizetype size, const sockaddr_storage& from, socklen_t fromSize)
{
    const QByteArrayView view(datagram, size);
    // Classified before the sender is checked, since an unknown sender may be accepted only on an
    // initiation.
    const Message kind = _framing.wireKind(view);
    if (!isPeer(from, fromSize)) {
        // A server's side takes its peer from the first initiation that passes mac1.
        if (!_options.peerAddress.isEmpty() || kind != Message::initiation
            || !_toInterface.hasValidMac1(_framing.body(kind, view)))
            return;
        // With no configured address, this also runs when a valid initiation arrives from
        // somewhere other than the current peer: _peer moves there, and datagrams from the old
        // address are dropped from then on.
        std::memcpy(&_peer, &from, fromSize);
        _peerSize = fromSize;
    }
    switch (kind) {
    case Message::transport:
        qToLittleEndian(AmneziaWgFraming::plainType(Message::transport), datagram);
        toInterface(datagram, size);
        return;
    case Message::initiation:
    case Message::response:
        // The rebuilt message lives only as long as this statement, so it is sent at once; queuing
        // it would leave a dangling pointer. A handshake with a wrong mac1 gives no value and is
        // dropped.
        if (const auto plain = _framing.plain(kind, view, _toInterface))
            toInterface(plain->constData(), plain->size(), true);
        return;
    case Message::cookieReply: {
        // Opened with the peer's cookie key and the mac1 last sent. A reply that does not open
        // leaves the current cookie as it is.
        const auto cookie = CookieReply::open(view, _toPeer.cookieKey(), _sentMac1);
        if (!cookie)
            return;
        qCInfo(lcRelay) << "the server is under load: its cookie goes into mac2 from now on";
        _cookie = *cookie;
        _cookieAt = _clock.now();
        // The cookie is stored first because the resend picks it up through freshCookie. A reply
        // 80 ms after the initiation triggers a resend; one after 5,000 ms or more does not, as
        // the interface's own retry is due by then.
        if (!_lastInitiation.isEmpty() && _lastInitiationAt.msecsTo(_cookieAt) < initiationResendMs)
            sendInitiation(_lastInitiation);
        return;
    }
    case Message::unknown:
        return;
    }
}

void AmneziaWgRelay::toWire(const char* datagram, qsizetype size)
{
    if (_peerSize != 0)
        queue(_wire.fd, datagram, size, reinterpret_cast<const sockaddr*>(&_peer), _peerSize);
}

void AmneziaWgRelay::toInterface(const char* datagram, qsizetype size, bool now)
{
    if (_interfacePort == 0)
        return;
    // A member rather than a local variable because queue keeps a pointer to the address until the
    // flush.
    _interfaceAddress.sin_family = AF_INET;
    _interfaceAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    _interfaceAddress.sin_port = htons(_interfacePort);
    const auto* to = reinterpret_cast<const sockaddr*>(&_interfaceAddress);
    if (now)
        sendNow(_interface.fd, QByteArrayView(datagram, size), to, sizeof _interfaceAddress);
    else
        queue(_interface.fd, datagram, size, to, sizeof _interfaceAddress);
}

void AmneziaWgRelay::sendNow(int fd, QByteArrayView datagram, const sockaddr* to, socklen_t toSize)
{
    // A size of 0 means no peer is known yet, as when a response is to go out before any
    // initiation came in.
    if (toSize == 0)
        return;
    // What is queued goes first, so a handshake does not overtake transport messages that were
    // read before it.
    flush();
    ::sendto(fd, datagram.data(), size_t(datagram.size()), MSG_DONTWAIT, to, toSize);
}

} // namespace lumora
