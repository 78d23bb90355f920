#include "core/platform/linux/amneziawg_framing.h"

#include "core/platform/linux/wireguard_macs.h"

#include <QtEndian>

#include <openssl/rand.h>

namespace lumora {

namespace {
using Message = AmneziaWgFraming::Message;

// Reads four bytes at offset without a bounds check, so callers compare the size first.
quint32 typeAt(QByteArrayView datagram, qsizetype offset)
{
    return qFromLittleEndian<quint32>(datagram.data() + offset);
}

bool isHandshake(Message kind) { return kind == Message::initiation || kind == Message::response; }

QByteArray randomBytes(qsizetype size)
{
    QByteArray out(size, '\0');
    if (size > 0)
        RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(size));
    return out;
}

quint32 randomNumber()
{
    quint32 value = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    return value;
}
} // namespace

quint32 AmneziaWgFraming::plainType(Message kind)
{
    switch (kind) {
    case Message::initiation: return 1;
    case Message::response: return 2;
    case Message::cookieReply: return 3;
    case Message::transport: return 4;
    case Message::unknown: break;
    }
    return 0;
}

// 0 for transport, whose size varies; the classifiers hold it against smallestTransport instead.
int AmneziaWgFraming::plainSize(Message kind)
{
    switch (kind) {
    case Message::initiation: return AmneziaWgObfuscation::initiationSize;
    case Message::response: return AmneziaWgObfuscation::responseSize;
    case Message::cookieReply: return cookieReplySize;
    case Message::transport:
    case Message::unknown: break;
    }
    return 0;
}

quint32 AmneziaWgFraming::wireType(Message kind) const
{
    switch (kind) {
    case Message::initiation: return quint32(_values.initPacketMagicHeader);
    case Message::response: return quint32(_values.responsePacketMagicHeader);
    case Message::cookieReply: return quint32(_values.underloadPacketMagicHeader);
    case Message::transport: return quint32(_values.transportPacketMagicHeader);
    case Message::unknown: break;
    }
    return 0;
}

// Transport has no prefix, which is what allows its type to be rewritten in place without moving
// the payload.
int AmneziaWgFraming::prefixSize(Message kind) const
{
    if (kind == Message::initiation)
        return int(_values.initPacketJunkSize);
    if (kind == Message::response)
        return int(_values.responsePacketJunkSize);
    return 0;
}

Message AmneziaWgFraming::plainKind(QByteArrayView datagram)
{
    if (datagram.size() < 4)
        return Message::unknown;
    const quint32 type = typeAt(datagram, 0);
    for (const Message kind : {Message::initiation, Message::response, Message::cookieReply}) {
        if (type == plainType(kind))
            return datagram.size() == plainSize(kind) ? kind : Message::unknown;
    }
    return type == plainType(Message::transport) && datagram.size() >= smallestTransport ? Message::transport
                                                                                            : Message::unknown;
}

Message AmneziaWgFraming::wireKind(QByteArrayView datagram) const
{
    // The exact size is tested before the type is read, which keeps typeAt in bounds: a cookie
    // reply must be 64 bytes with its type at 0. Transport comes last because its size test is
    // only a minimum, which a cookie reply meets too.
    for (const Message kind : {Message::initiation, Message::response, Message::cookieReply}) {
        const qsizetype at = prefixSize(kind);
        if (datagram.size() == at + plainSize(kind) && typeAt(datagram, at) == wireType(kind))
            return kind;
    }
    if (datagram.size() >= smallestTransport && typeAt(datagram, 0) == wireType(Message::transport))
        return Message::transport;
    return Message::unknown;
}

QByteArray AmneziaWgFraming::obfuscated(Message kind, QByteArrayView plain, const WireGuardMacs& receiver,
                                        QByteArrayView cookie) const
{
    QByteArray message = plain.toByteArray();
    // The type goes in before the stamp because the MACs cover it, and the prefix goes on after it
    // because they do not.
    qToLittleEndian(wireType(kind), message.data());
    if (isHandshake(kind))
        receiver.stamp(message, cookie);
    const int prefix = prefixSize(kind);
    return prefix > 0 ? randomBytes(prefix) + message : message;
}

QByteArrayView AmneziaWgFraming::body(Message kind, QByteArrayView datagram) const
{
    return datagram.sliced(prefixSize(kind));
}

std::optional<QByteArray> AmneziaWgFraming::plain(Message kind, QByteArrayView datagram,
                                                  const WireGuardMacs& receiver) const
{
    const QByteArrayView wire = body(kind, datagram);
    // The sender computed mac1 over the wire type, so it has to be checked before the plain type
    // is put back.
    if (isHandshake(kind) && !receiver.hasValidMac1(wire))
        return std::nullopt;
    QByteArray message = wire.toByteArray();
    qToLittleEndian(plainType(kind), message.data());
    if (isHandshake(kind))
        receiver.stamp(message);
    return message;
}

QList<QByteArray> AmneziaWgFraming::junk() const
{
    QList<QByteArray> datagrams;
    // The + 1 makes the maximum reachable: for 50 to 1000 the span is 951, the remainder runs from
    // 0 to 950 and lengths from 50 to 1000. The maximum must not be below the minimum; one less
    // would make the span 0, a division by zero.
    const quint32 span = quint32(_values.junkPacketMaxSize - _values.junkPacketMinSize) + 1;
    for (qint64 i = 0; i < _values.junkPacketCount; ++i)
        datagrams << randomBytes(_values.junkPacketMinSize + randomNumber() % span);
    return datagrams;
}

} // namespace lumora
