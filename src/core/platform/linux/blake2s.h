#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace lumora {

// BLAKE2s from OpenSSL, in the two forms WireGuard's handshake uses: the plain 256-bit hash and
// the keyed hash with a shorter output.
class Blake2s {
public:
    static QByteArray hash(QByteArrayView data);
    static QByteArray hash(QByteArrayView label, QByteArrayView data);
    // Keyed BLAKE2s (key of 1 to 32 bytes) with `size` bytes of output; empty on failure.
    static QByteArray mac(QByteArrayView key, QByteArrayView data, int size = 16);
};

} // namespace lumora
