/*
 * Converts the registration answer between JSON and its struct, using the same four keys in both
 * directions.
 */
#include "features/auth/data/register_response.h"

namespace lumora {

RegisterResponse RegisterResponse::fromJson(const Json& json)
{
    return RegisterResponse{
        .userId = json::requireString(json, "user_id"),
        .email = json::requireString(json, "email"),
        .emailVerified = json::requireBool(json, "email_verified"),
        .message = json::requireString(json, "message"),
    };
}

OrderedJson RegisterResponse::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["user_id"] = userId.toStdString();
    out["email"] = email.toStdString();
    out["email_verified"] = emailVerified;
    out["message"] = message.toStdString();
    return out;
}

QString RegisterResponse::toString() const
{
    // One arg call fills all four places in a single pass. With chained calls, an email containing
    // "%3" would have that part replaced by the next value.
    return QStringLiteral("RegisterResponse(userId: %1, email: %2, emailVerified: %3, message: %4)")
        .arg(userId, email, emailVerified ? QStringLiteral("true") : QStringLiteral("false"), message);
}

} // namespace lumora
