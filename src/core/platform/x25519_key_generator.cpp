/*
 * Creates an X25519 key pair with OpenSSL and returns both halves as Base64 text. Each OpenSSL
 * step is checked, and any failure ends in the same error, so callers never receive half a pair.
 */
#include "core/platform/x25519_key_generator.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <memory>

namespace lumora {

namespace {
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using ContextPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

constexpr size_t keyLength = 32;

Result<X25519KeyPair> generationFailed()
{
    return Failure{AppError{QStringLiteral("KEY_GENERATION_FAILED"),
                            QStringLiteral("No se pudieron generar las claves del dispositivo."), {}}};
}
} // namespace

Result<X25519KeyPair> X25519KeyGenerator::generate()
{
    // The smart pointers carry OpenSSL's own free functions, so early returns release what was
    // allocated.
    ContextPtr context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr), &EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1)
        return generationFailed();
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_keygen(context.get(), &raw) != 1)
        return generationFailed();
    // Ownership is taken right after success, before any further step can fail.
    KeyPtr key(raw, &EVP_PKEY_free);

    QByteArray privateBytes(keyLength, Qt::Uninitialized);
    QByteArray publicBytes(keyLength, Qt::Uninitialized);
    // OpenSSL reads these as buffer sizes and overwrites them with the bytes written, hence the
    // second comparison with 32 below.
    size_t privateLength = keyLength;
    size_t publicLength = keyLength;
    const bool extracted =
        EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(privateBytes.data()), &privateLength) == 1
        && EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicBytes.data()), &publicLength) == 1
        && privateLength == keyLength && publicLength == keyLength;
    if (!extracted)
        return generationFailed();

    // 32 bytes become 44 Base64 characters, the last one being "=" padding.
    return Success(X25519KeyPair{QString::fromLatin1(privateBytes.toBase64()), QString::fromLatin1(publicBytes.toBase64())});
}

} // namespace lumora
