#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

#include <optional>

namespace lumora::dev {

// A certificate with its private key, both as PEM.
struct IssuedCertificate {
    QByteArray certificatePem;
    QByteArray privateKeyPem;

    QSslCertificate certificate() const { return QSslCertificate(certificatePem, QSsl::Pem); }
    QSslKey privateKey() const { return QSslKey(privateKeyPem, QSsl::Ec, QSsl::Pem); }
};

// A throw-away certificate authority for local HTTPS peers (the development backend and the
// tests' fake servers). Keys are P-256, generated with libcrypto; nothing here is ever trusted
// outside the process or file it is handed to.
class DevCertificateAuthority {
public:
    // A new self-signed root with this common name, valid for ten years.
    static DevCertificateAuthority create(const QString& commonName);
    // A root read back from PEM (as written by `root()`); none when the PEM does not parse.
    static std::optional<DevCertificateAuthority> fromPem(const QByteArray& certificatePem,
                                                          const QByteArray& privateKeyPem);

    const IssuedCertificate& root() const { return _root; }

    // A server certificate for these host names and IP addresses, signed by this root.
    IssuedCertificate issueServerCertificate(const QStringList& hosts) const;

private:
    explicit DevCertificateAuthority(IssuedCertificate root) : _root(std::move(root)) {}

    IssuedCertificate _root;
};

} // namespace lumora::dev
