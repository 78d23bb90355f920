#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace lumora {

// The two MACs that end every WireGuard handshake message, for messages to one receiver: mac1,
// keyed by the receiver's static public key, over the message up to mac1; mac2, keyed by a
// cookie the receiver handed out, over the message up to mac2 (zeros without a cookie).
class WireGuardMacs {
public:
    static constexpr int macSize = 16;

    // `receiverPublicKey`: the 32 raw bytes.
    explicit WireGuardMacs(QByteArrayView receiverPublicKey);

    QByteArray mac1(QByteArrayView message) const;
    bool hasValidMac1(QByteArrayView message) const;
    // Writes mac1 and mac2 into the last 32 bytes of `message`; no cookie, no mac2.
    void stamp(QByteArray& message, QByteArrayView cookie = {}) const;
    static QByteArray mac2(QByteArrayView cookie, QByteArrayView message);

    // The key of the receiver's cookie replies.
    const QByteArray& cookieKey() const { return _cookieKey; }

private:
    QByteArray _mac1Key;
    QByteArray _cookieKey;
};

// A cookie reply: type, receiver index, a 24-byte nonce and the 16-byte cookie sealed with
// XChaCha20-Poly1305 under the sender's cookie key, with the mac1 it answers as associated data.
class CookieReply {
public:
    static constexpr int size = 64;

    // The cookie, or nothing when the reply was not made for `mac1` under `cookieKey`.
    static std::optional<QByteArray> open(QByteArrayView reply, QByteArrayView cookieKey, QByteArrayView mac1);
    static QByteArray seal(quint32 type, QByteArrayView receiverIndex, QByteArrayView nonce, QByteArrayView cookie,
                           QByteArrayView cookieKey, QByteArrayView mac1);
};

} // namespace lumora
