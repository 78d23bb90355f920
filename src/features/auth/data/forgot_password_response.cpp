/*
 * Converts the password-recovery answer between JSON and its struct, whose single "message" text
 * is required on reading and written back under the same key.
 */
#include "features/auth/data/forgot_password_response.h"

namespace lumora {

ForgotPasswordResponse ForgotPasswordResponse::fromJson(const Json& json)
{
    return ForgotPasswordResponse{.message = json::requireString(json, "message")};
}

OrderedJson ForgotPasswordResponse::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["message"] = message.toStdString();
    return out;
}

QString ForgotPasswordResponse::toString() const
{
    return QStringLiteral("ForgotPasswordResponse(message: %1)").arg(message);
}

} // namespace lumora
