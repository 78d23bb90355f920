#pragma once

#include "certs/dev_certificate_authority.h"

#include <QString>

namespace lumora::test {

// Certificate authorities for HTTPS tests on loopback, generated once per test process.
class TestCertificates {
public:
    // The CA the tests pin, and a server certificate it issued for 127.0.0.1 and localhost.
    static const dev::DevCertificateAuthority& testCa();
    static const dev::IssuedCertificate& localhostServer();
    // The test CA's certificate as a PEM file (what LUMORA_API_CA points at).
    static QString testCaFile();

    // An unrelated CA and a localhost certificate from it: a chain that ends in another root.
    static const dev::DevCertificateAuthority& otherCa();
    static const dev::IssuedCertificate& otherLocalhostServer();
};

} // namespace lumora::test
