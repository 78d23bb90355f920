#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

namespace lumora::dev {

// Issues the backend's session tokens: access tokens are signed JWTs (HS256) carrying "sub",
// "iat" and "exp"; refresh tokens are opaque random strings, single use (a refresh rotates them).
// The signing secret is random per process, so tokens never outlive the server.
class TokenIssuer {
public:
    struct TokenPair {
        QString accessToken;
        QString refreshToken;
    };

    static constexpr std::chrono::seconds accessTokenLifetime{15 * 60};

    TokenIssuer();

    TokenPair issue(const QString& userId);
    // The user of a correctly signed access token that has not expired yet.
    std::optional<QString> userOfAccessToken(const QString& accessToken) const;
    // A new pair for a refresh token issued earlier and not used yet; the old one is spent.
    std::optional<TokenPair> refresh(const QString& refreshToken);
    // Spends every refresh token of this user (sign-out).
    void revokeUser(const QString& userId);

private:
    QByteArray sign(const QByteArray& signingInput) const;

    QByteArray _secret;
    QHash<QString, QString> _refreshTokenOwners;
};

} // namespace lumora::dev
