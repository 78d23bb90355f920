/*
 * Builds a TLS configuration whose only trusted roots come from one PEM file, either the given one
 * or the one in the resources. If the file cannot be read or holds no certificate, the caller gets
 * a failure and no configuration, so there is no fallback to the system's roots.
 */
#include "core/network/certificate_pinning.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSslCertificate>

namespace lumora {

namespace {
Q_LOGGING_CATEGORY(lcNetwork, "lumora.network")

Result<QList<QSslCertificate>> readCertificates(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{AppError{QStringLiteral("PIN_LOAD_FAILED"), path + QStringLiteral(": ") + file.errorString(), {}}};
    // Reads all certificates in the file, so a bundle with several roots works; data without PEM
    // gives an empty list.
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certificates.isEmpty() || certificates.first().isNull())
        return Failure{AppError{QStringLiteral("PIN_LOAD_FAILED"), path + QStringLiteral(": no PEM certificate"), {}}};
    return Success(certificates);
}
} // namespace

QString CertificatePinning::builtInRootPath()
{
    // The ":/" prefix lets QFile open the embedded resource like an ordinary file.
    return QStringLiteral(":/qt/qml/Lumora/resources/digicert_global_root_g2.pem");
}

Result<QSslConfiguration> CertificatePinning::configuration(const std::optional<QString>& caFile)
{
    auto certificates = readCertificates(caFile.value_or(builtInRootPath()));
    if (certificates.isFailure()) {
        qCCritical(lcNetwork).noquote() << QStringLiteral("No se pudo anclar el root de DigiCert: ")
                                               + certificates.error().message;
        return Failure{certificates.error()};
    }
    // A copy of the defaults: the changes below do not affect other connections in the process.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replacing the list also stops Qt from loading system roots on demand.
    tls.setCaCertificates(certificates.data());
    // Demands a valid peer certificate; without it the restricted root list would not be enforced.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return Success(tls);
}

} // namespace lumora
