#pragma once

#include "core/utils/result.h"

#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace lumora {

// The TLS settings of the backend client: only the pinned root is trusted, never the operating
// system's store.
class CertificatePinning {
public:
    // The built-in root (DigiCert Global Root G2), compiled into the library's resources.
    static QString builtInRootPath();

    // Trust limited to the certificates of `caFile` (none: the built-in root). When they cannot be
    // loaded, logs "No se pudo anclar el root de DigiCert: {error}" and fails.
    static Result<QSslConfiguration> configuration(const std::optional<QString>& caFile);
};

} // namespace lumora
