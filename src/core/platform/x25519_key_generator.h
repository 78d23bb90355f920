#pragma once

#include "core/utils/result.h"

#include <QString>

namespace lumora {

// A WireGuard key pair: 32 raw bytes each, in standard Base64 with padding (44 characters).
struct X25519KeyPair {
    QString privateKey;
    QString publicKey;
};

// Generates X25519 key pairs from OpenSSL's secure random source.
class X25519KeyGenerator {
public:
    // Fails with "KEY_GENERATION_FAILED" when OpenSSL cannot produce a key.
    static Result<X25519KeyPair> generate();
};

} // namespace lumora
