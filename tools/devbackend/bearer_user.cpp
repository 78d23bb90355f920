/*
 * Takes what follows the seven characters of "Bearer " and has the token issuer map it to an
 * account.
 */
#include "bearer_user.h"

#include "token_issuer.h"

namespace lumora::dev {

std::optional<QString> bearerUser(const QHttpServerRequest& request, const TokenIssuer& tokens)
{
    const QByteArray header = request.value("Authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    return tokens.userOfAccessToken(QString::fromLatin1(header.mid(7)));
}

} // namespace lumora::dev
