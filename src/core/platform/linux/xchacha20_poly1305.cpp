/*
 * Both seal and open go through run, which checks the sizes, derives a subkey with hChaCha20 and
 * makes one pass with OpenSSL's ChaCha20-Poly1305. Each call uses its own cipher context, so
 * nothing is shared between calls. Failure shows as an empty array from seal and as nullopt from
 * open.
 */
#include "core/platform/linux/xchacha20_poly1305.h"

#include <QtEndian>

#include <openssl/evp.h>

#include <memory>

namespace lumora {

namespace {
struct CipherDeleter {
    // Lets the early returns below release the context.
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

const unsigned char* bytes(QByteArrayView view) { return reinterpret_cast<const unsigned char*>(view.data()); }

// The ChaCha20-Poly1305 nonce: four zero bytes, then the XChaCha nonce's last eight.
QByteArray innerNonce(QByteArrayView nonce)
{
    return QByteArray(4, '\0') + nonce.sliced(16).toByteArray();
}

// `tag` is read only when decrypting; seal passes an empty view.
std::optional<QByteArray> run(bool encrypt, QByteArrayView key, QByteArrayView nonce, QByteArrayView input,
                              QByteArrayView ad, QByteArrayView tag)
{
    if (key.size() != XChaCha20Poly1305::keySize || nonce.size() != XChaCha20Poly1305::nonceSize)
        return std::nullopt;
    const QByteArray subkey = XChaCha20Poly1305::hChaCha20(key, nonce.first(16));
    const QByteArray iv = innerNonce(nonce);
    const Cipher ctx(EVP_CIPHER_CTX_new());
    // The ciphertext is as long as the plaintext, so only sealing needs extra room: a 16-byte
    // cookie gives 32 bytes.
    QByteArray out(input.size() + (encrypt ? XChaCha20Poly1305::tagSize : 0), '\0');
    int written = 0, tail = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    // The order matters: the context and subkey are tested before use, then the associated data
    // goes in, with a null output, ahead of the message. The second update overwrites `written`,
    // which then counts message bytes alone.
    if (!ctx || subkey.isEmpty()
        || EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, bytes(subkey), bytes(iv), encrypt ? 1 : 0) != 1
        || (!ad.isEmpty() && EVP_CipherUpdate(ctx.get(), nullptr, &written, bytes(ad), int(ad.size())) != 1)
        || EVP_CipherUpdate(ctx.get(), outBytes, &written, bytes(input), int(input.size())) != 1)
        return std::nullopt;
    // The expected tag must be set before the final call, which does the comparison.
    if (!encrypt
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, XChaCha20Poly1305::tagSize,
                               const_cast<char*>(tag.data()))
            != 1)
        return std::nullopt;
    // Until this succeeds the decrypted bytes in `out` are unverified, so a mismatch discards
    // them.
    if (EVP_CipherFinal_ex(ctx.get(), outBytes + written, &tail) != 1)
        return std::nullopt;
    // The tag exists only after the final call; it goes right behind the ciphertext.
    if (encrypt
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, XChaCha20Poly1305::tagSize,
                               outBytes + input.size())
            != 1)
        return std::nullopt;
    return out;
}
} // namespace

// OpenSSL's ChaCha20 takes a 16-byte IV (the block counter, then the nonce), which fills state
// words 12 to 15 exactly as HChaCha20's nonce does. One block of keystream is the permuted state
// plus the initial state, so subtracting the known words leaves HChaCha20's output.
QByteArray XChaCha20Poly1305::hChaCha20(QByteArrayView key, QByteArrayView nonce16)
{
    if (key.size() != keySize || nonce16.size() != 16)
        return {};
    const Cipher ctx(EVP_CIPHER_CTX_new());
    unsigned char block[64] = {};
    int written = 0;
    // Encrypting zeros in place leaves the bare keystream in `block`.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_chacha20(), nullptr, bytes(key), bytes(nonce16)) != 1
        || EVP_EncryptUpdate(ctx.get(), block, &written, block, sizeof block) != 1 || written != 64)
        return {};
    static constexpr quint32 constants[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    QByteArray out(32, '\0');
    // The output is state words 0 to 3, then 12 to 15. For i = 1, block bytes 4 to 7 minus
    // constants[1] go to output bytes 4 to 7, and block bytes 52 to 55 minus nonce bytes 4 to 7 go
    // to output bytes 20 to 23. Unsigned subtraction wraps, undoing the cipher's addition modulo
    // 2^32.
    for (int i = 0; i < 4; ++i) {
        const quint32 head = qFromLittleEndian<quint32>(block + 4 * i) - constants[i];
        const quint32 tail =
            qFromLittleEndian<quint32>(block + 48 + 4 * i) - qFromLittleEndian<quint32>(nonce16.data() + 4 * i);
        qToLittleEndian(head, out.data() + 4 * i);
        qToLittleEndian(tail, out.data() + 16 + 4 * i);
    }
    return out;
}

QByteArray XChaCha20Poly1305::seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView ad)
{
    // A successful result holds at least the 16-byte tag, so an empty one can only mean failure.
    return run(true, key, nonce, plaintext, ad, {}).value_or(QByteArray());
}

std::optional<QByteArray> XChaCha20Poly1305::open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                                  QByteArrayView ad)
{
    // Without this, the split below would ask for a negative length.
    if (sealed.size() < tagSize)
        return std::nullopt;
    return run(false, key, nonce, sealed.first(sealed.size() - tagSize), ad, sealed.last(tagSize));
}

} // namespace lumora
