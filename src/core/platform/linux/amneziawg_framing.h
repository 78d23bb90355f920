#pragma once

#include "core/platform/amneziawg_obfuscation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace lumora {

class WireGuardMacs;

// WireGuard's four messages as they look on an obfuscated wire and back: the server's message
// types in place of 1 to 4, random prefixes on the two handshakes, junk before initiations. A
// handshake's MACs cover the message with its wire type and without the prefix, so they are
// checked and written again whenever the type changes.
class AmneziaWgFraming {
public:
    enum class Message { initiation, response, cookieReply, transport, unknown };

    static constexpr int cookieReplySize = 64;
    static constexpr int smallestTransport = 32;

    explicit AmneziaWgFraming(AmneziaWgObfuscation values) : _values(values) {}

    // What a plain WireGuard datagram is, by its type and size.
    static Message plainKind(QByteArrayView datagram);
    // What an obfuscated datagram is, by its size and the type at its message's start; junk and
    // anything else is unknown.
    Message wireKind(QByteArrayView datagram) const;

    // The datagram to send for a plain message of `kind`: wire type, MACs for the receiver
    // (mac2 from `cookie` when one is given) and the prefix.
    QByteArray obfuscated(Message kind, QByteArrayView plain, const WireGuardMacs& receiver,
                          QByteArrayView cookie = {}) const;
    // The plain message in an obfuscated datagram of `kind`; a handshake only when its mac1 is the
    // receiver's over the wire form, then stamped again for the plain form (without mac2).
    std::optional<QByteArray> plain(Message kind, QByteArrayView datagram, const WireGuardMacs& receiver) const;
    // The handshake message inside an obfuscated datagram, prefix removed, type untouched.
    QByteArrayView body(Message kind, QByteArrayView datagram) const;

    // `jc` datagrams of random bytes, each of a random length in [jmin, jmax].
    QList<QByteArray> junk() const;

    static quint32 plainType(Message kind);
    quint32 wireType(Message kind) const;
    int prefixSize(Message kind) const;
    static int plainSize(Message kind);

private:
    AmneziaWgObfuscation _values;
};

} // namespace lumora
