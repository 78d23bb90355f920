#pragma once

#include "certs/dev_certificate_authority.h"

#include <QString>

namespace lumora::dev {

// The development CA and the server certificate kept in the data directory: created on the first
// run, read back afterwards. The CA certificate lies in "{dir}/dev-ca.pem" for LUMORA_API_CA.
class ServerIdentity {
public:
    // Throws std::runtime_error when the directory cannot be used.
    static IssuedCertificate loadOrCreate(const QString& dataDir);
};

} // namespace lumora::dev
