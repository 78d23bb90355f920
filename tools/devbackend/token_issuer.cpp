/*
 * Creates and checks session tokens with two different methods. An access token proves itself
 * through its HMAC signature and expiry, so nothing about it is stored; a refresh token means
 * nothing without its entry in the owner map. Issuing adds that entry, while refreshing and
 * revoking remove it.
 */
#include "token_issuer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace lumora::dev {

namespace {
// This alphabet has no '.', so the dot can separate the token's segments unambiguously.
constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + count));
    return bytes;
}

QByteArray encodeSegment(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(base64url);
}
} // namespace

TokenIssuer::TokenIssuer() : _secret(randomBytes(32)) {}

QByteArray TokenIssuer::sign(const QByteArray& signingInput) const
{
    return QMessageAuthenticationCode::hash(signingInput, _secret, QCryptographicHash::Sha256).toBase64(base64url);
}

TokenIssuer::TokenPair TokenIssuer::issue(const QString& userId)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray header = encodeSegment({{"alg", "HS256"}, {"typ", "JWT"}});
    const QByteArray claims = encodeSegment({{"sub", userId},
                                             {"iat", now},
                                             {"exp", now + accessTokenLifetime.count()},
                                             {"jti", QString::fromLatin1(randomBytes(9).toBase64(base64url))}});
    const QByteArray signingInput = header + '.' + claims;
    TokenPair pair{QString::fromLatin1(signingInput + '.' + sign(signingInput)),
                   QString::fromLatin1(randomBytes(32).toBase64(base64url))};
    _refreshTokenOwners.insert(pair.refreshToken, userId);
    return pair;
}

std::optional<QString> TokenIssuer::userOfAccessToken(const QString& accessToken) const
{
    const QList<QByteArray> parts = accessToken.toLatin1().split('.');
    // The signature is recomputed over the segments as received, before any claim is decoded, so
    // the JSON below is parsed only if this process signed it.
    if (parts.size() != 3 || sign(parts[0] + '.' + parts[1]) != parts[2])
        return std::nullopt;
    const QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
    // The expiry second itself is already too late: a token issued at 1000 has exp 1900 and is
    // refused from 1900 on. A missing exp reads as 0 and is refused too.
    if (claims.value("exp").toInteger() <= QDateTime::currentSecsSinceEpoch())
        return std::nullopt;
    return claims.value("sub").toString();
}

std::optional<TokenIssuer::TokenPair> TokenIssuer::refresh(const QString& refreshToken)
{
    const auto owner = _refreshTokenOwners.find(refreshToken);
    if (owner == _refreshTokenOwners.end())
        return std::nullopt;
    // Copied out first, because erasing invalidates the iterator and issue() still needs the user.
    const QString userId = owner.value();
    _refreshTokenOwners.erase(owner);
    return issue(userId);
}

void TokenIssuer::revokeUser(const QString& userId)
{
    // Access tokens have no entry here, so those already issued stay valid until they expire.
    _refreshTokenOwners.removeIf([&](const auto& entry) { return entry.value() == userId; });
}

} // namespace lumora::dev
