#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace lumora {

// Reads the claims of a compact JWT access token without checking its signature (only the backend
// can accept or reject a token).
class AccessTokenClaims {
public:
    // The "exp" claim as an instant; none for anything malformed: not three segments, claims that
    // are not Base64url, UTF-8, a JSON object, or an "exp" that is not an integer in date range.
    static std::optional<QDateTime> expiry(const QString& accessToken);
};

} // namespace lumora
