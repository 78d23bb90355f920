/*
 * Each accessor builds its value in a function-local static on first call and hands out that same
 * one afterwards, so tests can hold the references while they run. Asking for a server certificate
 * creates its authority first, which settles the order of creation.
 */
#include "test_certificates.h"

#include <QFile>
#include <QTemporaryDir>

namespace lumora::test {

namespace {
const QStringList localhostNames{QStringLiteral("127.0.0.1"), QStringLiteral("localhost")};
}

const dev::DevCertificateAuthority& TestCertificates::testCa()
{
    static const auto ca = dev::DevCertificateAuthority::create(QStringLiteral("Lumora Test CA"));
    return ca;
}

const dev::IssuedCertificate& TestCertificates::localhostServer()
{
    static const auto server = testCa().issueServerCertificate(localhostNames);
    return server;
}

QString TestCertificates::testCaFile()
{
    // Declared before path, whose initialiser writes into it, and static so that the folder and
    // its file last until the process exits.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("test-ca.pem"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(testCa().root().certificatePem);
        return file;
    }();
    return path;
}

const dev::DevCertificateAuthority& TestCertificates::otherCa()
{
    static const auto ca = dev::DevCertificateAuthority::create(QStringLiteral("Unrelated Root CA"));
    return ca;
}

const dev::IssuedCertificate& TestCertificates::otherLocalhostServer()
{
    static const auto server = otherCa().issueServerCertificate(localhostNames);
    return server;
}

} // namespace lumora::test
