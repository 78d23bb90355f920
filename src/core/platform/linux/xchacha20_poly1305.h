#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace lumora {

// XChaCha20-Poly1305, which OpenSSL does not offer as one cipher: HChaCha20 derives a subkey
// from the key and the nonce's first 16 bytes, and ChaCha20-Poly1305 runs with that subkey and
// the nonce's last 8 bytes. HChaCha20 itself is read off OpenSSL's ChaCha20 block.
class XChaCha20Poly1305 {
public:
    static constexpr int keySize = 32;
    static constexpr int nonceSize = 24;
    static constexpr int tagSize = 16;

    // 32 bytes; empty when the sizes are wrong.
    static QByteArray hChaCha20(QByteArrayView key, QByteArrayView nonce16);
    // Ciphertext followed by the tag.
    static QByteArray seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView ad);
    // The plaintext, or nothing when the tag does not match.
    static std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                          QByteArrayView ad);
};

} // namespace lumora
