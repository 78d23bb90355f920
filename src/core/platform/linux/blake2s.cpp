/*
 * Wraps OpenSSL's digest and MAC calls and reports a failure as an empty array, so callers must
 * check the result before using it.
 */
#include "core/platform/linux/blake2s.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>

namespace lumora {

namespace {
struct MacDeleter {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

EVP_MAC* blake2sMac()
{
    // Fetched once, on first use, and shared by later calls. A failed fetch is kept as null too,
    // which mac() tests.
    static const std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "BLAKE2SMAC", nullptr));
    return mac.get();
}
} // namespace

QByteArray Blake2s::hash(QByteArrayView data)
{
    QByteArray out(32, '\0');
    unsigned int size = 0;
    if (EVP_Digest(data.data(), size_t(data.size()), reinterpret_cast<unsigned char*>(out.data()), &size,
                   EVP_blake2s256(), nullptr) != 1
        || size != 32)
        return {};
    return out;
}

QByteArray Blake2s::hash(QByteArrayView label, QByteArrayView data)
{
    // The hash covers the plain concatenation, with no separator or length between the parts.
    QByteArray joined;
    joined.reserve(label.size() + data.size());
    joined.append(label).append(data);
    return hash(joined);
}

QByteArray Blake2s::mac(QByteArrayView key, QByteArrayView data, int size)
{
    // BLAKE2s takes at most 32 bytes of key and gives at most 32 of output.
    if (!blake2sMac() || key.isEmpty() || key.size() > 32 || size < 1 || size > 32)
        return {};
    const std::unique_ptr<EVP_MAC_CTX, MacDeleter> ctx(EVP_MAC_CTX_new(blake2sMac()));
    // The parameter array points at this variable instead of holding its value, so it must live
    // until EVP_MAC_init has read it.
    size_t outputSize = size_t(size);
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &outputSize), OSSL_PARAM_construct_end()};
    QByteArray out(size, '\0');
    size_t written = 0;
    if (!ctx
        || EVP_MAC_init(ctx.get(), reinterpret_cast<const unsigned char*>(key.data()), size_t(key.size()), params) != 1
        || EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(data.data()), size_t(data.size())) != 1
        || EVP_MAC_final(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written, out.size()) != 1
        || written != size_t(size))
        return {};
    return out;
}

} // namespace lumora
