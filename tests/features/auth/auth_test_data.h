#pragma once

// Backend payloads and tokens shared by the account tests.

#include "core/utils/json_reader.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace lumora::test {

const QString loginPath = QStringLiteral("/v1/auth/login");
const QString verifyPath = QStringLiteral("/v1/auth/2fa/verify");

// A compact JWT whose claims carry this expiry; the signature is not checked by the client.
inline QString accessTokenExpiringAt(const QDateTime& expiry)
{
    const auto segment = [](const QByteArray& json) {
        return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(segment(R"({"alg":"HS256","typ":"JWT"})") + '.'
                               + segment("{\"sub\":\"u1\",\"exp\":" + QByteArray::number(expiry.toSecsSinceEpoch()) + "}")
                               + ".c2lnbmF0dXJl");
}

inline std::string userJson(const QString& id, const QString& role)
{
    return R"({"id":")" + id.toStdString() + R"(","email":")" + id.toStdString() + R"(@example.com","role":")"
           + role.toStdString() + R"(","two_factor_enabled":false,"email_verified":true})";
}

// {"data": AuthResponse} for this user and token pair.
inline QByteArray authReply(const QString& accessToken, const QString& refreshToken, const QString& userId = "u1",
                            const QString& role = "user")
{
    return QByteArray::fromStdString(R"({"data":{"access_token":")" + accessToken.toStdString() + R"(","refresh_token":")"
                                     + refreshToken.toStdString() + R"(","token_type":"Bearer","expires_in":900,"user":)"
                                     + userJson(userId, role) + "}}");
}

} // namespace lumora::test
