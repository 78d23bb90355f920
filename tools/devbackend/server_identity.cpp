/*
 * Supplies the TLS certificate and key from PEM files in one directory, issuing them from a new
 * development CA when the stored set cannot be loaded. A failed read gives empty data, which leads
 * to a new set, while a failed write throws.
 */
#include "server_identity.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace lumora::dev {

namespace {
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data, QFile::Permissions permissions)
{
    QFile file(path);
    // Permissions are set before the data is written, so a key is not stored under the default
    // ones first.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.setPermissions(permissions)
        || file.write(data) != data.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

// A client that checks host names must connect by one of these.
const QStringList serverHosts{QStringLiteral("127.0.0.1"), QStringLiteral("localhost"), QStringLiteral("::1")};
} // namespace

IssuedCertificate ServerIdentity::loadOrCreate(const QString& dataDir)
{
    const QDir dir(dataDir);
    if (!dir.mkpath(QStringLiteral(".")))
        throw std::runtime_error(("cannot create " + dataDir).toStdString());
    const QString caPath = dir.filePath(QStringLiteral("dev-ca.pem"));
    const QString caKeyPath = dir.filePath(QStringLiteral("dev-ca-key.pem"));
    const QString certPath = dir.filePath(QStringLiteral("server.pem"));
    const QString keyPath = dir.filePath(QStringLiteral("server-key.pem"));

    IssuedCertificate server{readFile(certPath), readFile(keyPath)};
    // Both pairs have to load; otherwise all four files are replaced, because the new server
    // certificate is signed by a new CA and clients have to trust that one instead.
    if (!server.certificate().isNull() && !server.privateKey().isNull()
        && DevCertificateAuthority::fromPem(readFile(caPath), readFile(caKeyPath)))
        return server;

    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const auto ca = DevCertificateAuthority::create(QStringLiteral("Lumora Development CA"));
    server = ca.issueServerCertificate(serverHosts);
    writeFile(caKeyPath, ca.root().privateKeyPem, ownerOnly);
    writeFile(keyPath, server.privateKeyPem, ownerOnly);
    writeFile(certPath, server.certificatePem, ownerOnly | QFile::ReadGroup | QFile::ReadOther);
    writeFile(caPath, ca.root().certificatePem, ownerOnly | QFile::ReadGroup | QFile::ReadOther);
    return server;
}

} // namespace lumora::dev
