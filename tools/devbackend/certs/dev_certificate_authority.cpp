/*
 * Creates a self-signed root certificate and, from it, server certificates for given hosts, all
 * handed out as PEM text. The authority keeps its root only in that form and parses it again for
 * each certificate it issues, so no OpenSSL object outlives a call. Both kinds are built in the
 * same order: key, certificate, issuer name, extensions and, last, the signature. OpenSSL failures
 * caught by check() surface as exceptions, while unreadable PEM given to fromPem() yields an empty
 * optional.
 */
#include "dev_certificate_authority.h"

#include <QHostAddress>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace lumora::dev {

namespace {
// Turns an OpenSSL free function into a deleter type, so the handles below are released on every
// path, including when check() throws.
template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const { Free(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;

// Comes to 315,360,000 seconds, or 3650 days; leap days are not counted.
constexpr long tenYears = 10L * 365 * 24 * 3600;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("certificate generation failed: ") + what);
}

PKeyPtr generateKey()
{
    PKeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    return key;
}

// The BIO only lends its buffer. QByteArray copies it, so the result stays valid after the
// caller's BIO is freed.
QByteArray drain(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

QByteArray certificatePem(X509* certificate)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), certificate) == 1, "certificate PEM");
    return drain(bio.get());
}

QByteArray keyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase are given, so the key is written unencrypted and readKey() can
    // load it without a prompt.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    return drain(bio.get());
}

void setName(X509_NAME* name, const QString& commonName)
{
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Lumora Development"),
                               -1, -1, 0);
    // A length of -1 means the text ends at its null byte. OpenSSL limits a common name to 64
    // characters, so a longer one throws here.
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                                     -1, -1, 0) == 1,
          "name");
}

// The context lets values refer to the certificates: "hash" is computed from the subject's public
// key and "keyid:always" copies the issuer's key identifier. The public key must therefore be set
// before this is called.
void addExtension(X509* certificate, X509* issuer, int nid, const QByteArray& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData());
    check(extension != nullptr, "extension");
    // The certificate stores its own copy, so the extension is still ours to free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

X509Ptr newCertificate(EVP_PKEY* key, const QString& commonName)
{
    X509Ptr certificate(X509_new());
    check(certificate != nullptr, "certificate");
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the number positive within 16 bytes: a first byte of 0xff becomes
    // 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // Back-dated a day so clock skew between processes never makes it "not yet valid".
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24L * 3600);
    // Counted from now, not from the back-dated start, so the whole validity span is 3651 days.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), tenYears);
    X509_set_pubkey(certificate.get(), key);
    setName(X509_get_subject_name(certificate.get()), commonName);
    return certificate;
}

// Returns null when the text holds no readable key; callers must test for it.
PKeyPtr readKey(const QByteArray& pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return PKeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

X509Ptr readCertificate(const QByteArray& pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

QByteArray subjectAltNames(const QStringList& hosts)
{
    QStringList names;
    for (const QString& host : hosts)
        names << (QHostAddress(host).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + host;
    return names.join(QLatin1Char(',')).toLatin1();
}
} // namespace

DevCertificateAuthority DevCertificateAuthority::create(const QString& commonName)
{
    PKeyPtr key = generateKey();
    X509Ptr certificate = newCertificate(key.get(), commonName);
    // A root is its own issuer, so its subject name is used for both.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    addExtension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Server certificates copy this identifier into their authority key identifier; without it
    // "keyid:always" would fail.
    addExtension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash");
    // The signature covers everything set above, so it has to come last. The call returns the
    // signature's size, or 0 on failure.
    check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "sign root");
    return DevCertificateAuthority({certificatePem(certificate.get()), keyPem(key.get())});
}

std::optional<DevCertificateAuthority> DevCertificateAuthority::fromPem(const QByteArray& certificatePem,
                                                                        const QByteArray& privateKeyPem)
{
    // Parsed only to prove that both texts can be read; the authority keeps the PEM itself.
    if (!readCertificate(certificatePem) || !readKey(privateKeyPem))
        return std::nullopt;
    return DevCertificateAuthority({certificatePem, privateKeyPem});
}

IssuedCertificate DevCertificateAuthority::issueServerCertificate(const QStringList& hosts) const
{
    X509Ptr issuer = readCertificate(_root.certificatePem);
    PKeyPtr issuerKey = readKey(_root.privateKeyPem);
    check(issuer && issuerKey, "root");

    PKeyPtr key = generateKey();
    // The first host becomes the common name, or localhost for an empty list; the alternative
    // names below carry the full list.
    X509Ptr certificate = newCertificate(key.get(), hosts.value(0, QStringLiteral("localhost")));
    // Must equal the root's subject, since clients use it to find the issuer when they build the
    // chain.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer.get()));
    addExtension(certificate.get(), issuer.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), issuer.get(), NID_key_usage, "critical,digitalSignature,keyAgreement");
    addExtension(certificate.get(), issuer.get(), NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), issuer.get(), NID_authority_key_identifier, "keyid:always");
    addExtension(certificate.get(), issuer.get(), NID_subject_alt_name, subjectAltNames(hosts));
    // Signed with the root's key, while the certificate carries the new key returned beside it.
    check(X509_sign(certificate.get(), issuerKey.get(), EVP_sha256()) > 0, "sign server");
    return {certificatePem(certificate.get()), keyPem(key.get())};
}

} // namespace lumora::dev
