#pragma once

#include <QHttpServerRequest>
#include <QString>

#include <optional>

namespace lumora::dev {

class TokenIssuer;

// The account id of the request's "Authorization: Bearer" access token, when it is one this
// server issued and it has not expired.
std::optional<QString> bearerUser(const QHttpServerRequest& request, const TokenIssuer& tokens);

} // namespace lumora::dev
