#pragma once

#include <QByteArray>

namespace lumora::test {

// The backend's answer to a sign-in as an administrator.
inline const QByteArray signedInAdmin = R"({"data":{"access_token":"a","refresh_token":"r","token_type":"Bearer",)"
                                        R"("expires_in":3600,"user":{"id":"u1","email":"ana@lumora.test","role":"admin"}}})";

} // namespace lumora::test
