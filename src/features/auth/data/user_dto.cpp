/*
 * Converts a user record between JSON and UserDto. TokenManager stores the output of toJson and
 * reads it back with fromJson, so the keys of the two must stay the same.
 */
#include "features/auth/data/user_dto.h"

namespace lumora {

UserDto UserDto::fromJson(const Json& json)
{
    // An absent flag reads as false, while an absent id, email or role throws. The role is kept as
    // raw text, so an unknown one survives a round trip.
    return UserDto{
        .id = json::requireString(json, "id"),
        .email = json::requireString(json, "email"),
        .role = json::requireString(json, "role"),
        .twoFactorEnabled = json::optionalBool(json, "two_factor_enabled").value_or(false),
        .emailVerified = json::optionalBool(json, "email_verified").value_or(false),
    };
}

OrderedJson UserDto::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["id"] = id.toStdString();
    out["email"] = email.toStdString();
    out["role"] = role.toStdString();
    out["two_factor_enabled"] = twoFactorEnabled;
    out["email_verified"] = emailVerified;
    return out;
}

QString UserDto::toString() const
{
    return QStringLiteral("UserDto(id: %1, email: %2, role: %3, twoFactorEnabled: %4, emailVerified: %5)")
        .arg(id, email, role, twoFactorEnabled ? QStringLiteral("true") : QStringLiteral("false"),
             emailVerified ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace lumora
