#include "features/auth/data/auth_response.h"

#include <cmath>
#include <cstdint>

namespace lumora {

namespace {
// Any JSON number, truncated toward zero; a value no qint64 can hold does not fit.
qint64 requireTruncatedInt(const Json& object, const char* key)
{
    const double value = json::requireDouble(object, key);
    const Json& number = object.at(key);
    if (number.is_number_integer() && !(number.is_number_unsigned() && number.get<quint64>() > quint64(INT64_MAX)))
        return number.get<qint64>();
    if (!std::isfinite(value) || std::abs(value) >= 9.2e18)
        throw JsonDecodeError(std::string("\"") + key + "\": number out of range");
    return static_cast<qint64>(std::trunc(value));
}
} // namespace

AuthResponse AuthResponse::fromJson(const Json& json)
{
    return AuthResponse{
        .accessToken = json::requireString(json, "access_token"),
        .refreshToken = json::requireString(json, "refresh_token"),
        .tokenType = json::requireString(json, "token_type"),
        .expiresIn = requireTruncatedInt(json, "expires_in"),
        .user = UserDto::fromJson(json::requireObject(json, "user")),
    };
}

OrderedJson AuthResponse::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["access_token"] = accessToken.toStdString();
    out["refresh_token"] = refreshToken.toStdString();
    out["token_type"] = tokenType.toStdString();
    out["expires_in"] = expiresIn;
    out["user"] = user.toJson();
    return out;
}

// The tokens are secrets: the text form (used in logs and test output) never shows them.
QString AuthResponse::toString() const
{
    return QStringLiteral("AuthResponse(accessToken: <hidden>, refreshToken: <hidden>, tokenType: %1, expiresIn: %2, user: %3)")
        .arg(tokenType)
        .arg(expiresIn)
        .arg(user.toString());
}

} // namespace lumora
