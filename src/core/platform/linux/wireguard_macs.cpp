/*
 * Derives two keys from the receiver's public key once, then computes, checks and writes the pair
 * of MACs at the end of a message. CookieReply packs and unpacks the reply that carries a cookie,
 * which stamp can then use for mac2.
 */
#include "core/platform/linux/wireguard_macs.h"

#include "core/platform/linux/blake2s.h"
#include "core/platform/linux/xchacha20_poly1305.h"

#include <QtEndian>

#include <openssl/crypto.h>

namespace lumora {

WireGuardMacs::WireGuardMacs(QByteArrayView receiverPublicKey)
    : _mac1Key(Blake2s::hash("mac1----", receiverPublicKey)), _cookieKey(Blake2s::hash("cookie--", receiverPublicKey))
{
}

QByteArray WireGuardMacs::mac1(QByteArrayView message) const
{
    // In a 148-byte message mac1 covers bytes 0 to 115 and sits at 116, with mac2 at 132.
    if (message.size() < 2 * macSize)
        return {};
    return Blake2s::mac(_mac1Key, message.first(message.size() - 2 * macSize), macSize);
}

bool WireGuardMacs::hasValidMac1(QByteArrayView message) const
{
    const QByteArray expected = mac1(message);
    // The empty result of a short message is refused before the offset could turn negative.
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return !expected.isEmpty()
        && CRYPTO_memcmp(expected.data(), message.data() + message.size() - 2 * macSize, macSize) == 0;
}

QByteArray WireGuardMacs::mac2(QByteArrayView cookie, QByteArrayView message)
{
    // The message must hold at least macSize bytes; this is not checked here.
    return Blake2s::mac(cookie, message.first(message.size() - macSize), macSize);
}

void WireGuardMacs::stamp(QByteArray& message, QByteArrayView cookie) const
{
    if (message.size() < 2 * macSize)
        return;
    const qsizetype at = message.size() - 2 * macSize;
    // mac1 goes in first because mac2 covers it.
    message.replace(at, macSize, mac1(message));
    message.replace(at + macSize, macSize, cookie.isEmpty() ? QByteArray(macSize, '\0') : mac2(cookie, message));
}

std::optional<QByteArray> CookieReply::open(QByteArrayView reply, QByteArrayView cookieKey, QByteArrayView mac1)
{
    if (reply.size() != size || mac1.size() != WireGuardMacs::macSize)
        return std::nullopt;
    // Four bytes of type and four of index precede the nonce at 8; the sealed cookie and its tag
    // fill 32 to 63. Type and index are not examined.
    return XChaCha20Poly1305::open(cookieKey, reply.sliced(8, XChaCha20Poly1305::nonceSize), reply.sliced(32), mac1);
}

QByteArray CookieReply::seal(quint32 type, QByteArrayView receiverIndex, QByteArrayView nonce, QByteArrayView cookie,
                             QByteArrayView cookieKey, QByteArrayView mac1)
{
    QByteArray reply(4, '\0');
    qToLittleEndian(type, reply.data());
    reply += receiverIndex.toByteArray();
    reply += nonce.toByteArray();
    reply += XChaCha20Poly1305::seal(cookieKey, nonce, cookie, mac1);
    // The parts must add up to 4 + 4 + 24 + 32. A failed seal adds nothing, so the total falls
    // short and the result is empty.
    return reply.size() == size ? reply : QByteArray();
}

} // namespace lumora
