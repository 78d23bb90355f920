/*
 * Serves the JSON sign-in endpoints, with accounts and tokens held in the shared DemoState that
 * the handlers capture by reference, so it must outlive the server. Sign-in leads either straight
 * to a token pair or, for an account with a second factor, to a temporary token that the verify
 * route takes together with the code before it issues the pair. Refresh trades a refresh token for
 * a new pair. Registration creates an account but issues no tokens, so the client still has to
 * sign in.
 */
#include "demo_state.h"
#include "json_replies.h"
#include "routes.h"

#include <QHttpServer>

namespace lumora::dev {

namespace {
using Status = QHttpServerResponse::StatusCode;

// The AuthResponse of sign-in, code verification and refresh.
QJsonObject authPayload(const TokenIssuer::TokenPair& pair, const DemoAccount& account)
{
    // The user object comes from the account argument, so callers must pass the account the pair
    // was issued for.
    return {{"access_token", pair.accessToken},
            {"refresh_token", pair.refreshToken},
            {"token_type", "Bearer"},
            {"expires_in", qint64(TokenIssuer::accessTokenLifetime.count())},
            {"user", account.toJson()}};
}

// A missing key or a value that is not a string reads as an empty string, so handlers need no
// separate check for presence.
QString text(const QJsonObject& body, const char* key)
{
    return body.value(QLatin1String(key)).toString();
}
} // namespace

void registerAuthRoutes(QHttpServer& server, DemoState& state)
{
    server.route("/v1/auth/login", QHttpServerRequest::Method::Post, [&state](const QHttpServerRequest& request) {
        const auto body = jsonBody(request);
        if (!body)
            return invalidRequestReply();
        const DemoAccount* account = state.accounts.signIn(text(*body, "email"), text(*body, "password"));
        if (!account)
            return errorReply(Status::Unauthorized, QStringLiteral("INVALID_CREDENTIALS"),
                              QStringLiteral("Correo o contraseña incorrectos."));
        // Tested before any token is issued: with a second factor, the password alone earns only
        // the temporary token.
        if (account->twoFactorCode)
            return dataReply(QJsonObject{{"requires_2fa", true}, {"temp_token", state.accounts.startTwoFactor(account->id)}});
        return dataReply(authPayload(state.tokens.issue(account->id), *account));
    });

    server.route("/v1/auth/2fa/verify", QHttpServerRequest::Method::Post, [&state](const QHttpServerRequest& request) {
        const auto body = jsonBody(request);
        if (!body)
            return invalidRequestReply();
        QString accountId;
        // The account id comes back through the pointer and is used only after the accepted case,
        // since the other two return.
        switch (state.accounts.checkTwoFactor(text(*body, "temp_token"), text(*body, "code"), &accountId)) {
        case DemoAccounts::CodeCheck::unknownToken:
            return errorReply(Status::BadRequest, QStringLiteral("INVALID_TEMP_TOKEN"),
                              QStringLiteral("La verificación expiró. Inicia sesión de nuevo."));
        case DemoAccounts::CodeCheck::wrongCode:
            return errorReply(Status::BadRequest, QStringLiteral("INVALID_2FA_CODE"),
                              QStringLiteral("Código de verificación incorrecto."));
        case DemoAccounts::CodeCheck::accepted:
            break;
        }
        return dataReply(authPayload(state.tokens.issue(accountId), *state.accounts.byId(accountId)));
    });

    server.route("/v1/auth/register", QHttpServerRequest::Method::Post, [&state](const QHttpServerRequest& request) {
        const auto body = jsonBody(request);
        // The body test comes first so that a null body is never dereferenced. Absent fields read
        // as empty and fail too; a password of 7 characters is refused and one of 8 passes.
        if (!body || !text(*body, "email").contains('@') || text(*body, "password").size() < 8)
            return invalidRequestReply();
        const auto account = state.accounts.add(text(*body, "email"), text(*body, "password"));
        if (!account)
            return errorReply(Status::Conflict, QStringLiteral("EMAIL_ALREADY_REGISTERED"),
                              QStringLiteral("Este correo ya está registrado."));
        return dataReply(QJsonObject{{"user_id", account->id},
                                     {"email", account->email},
                                     {"email_verified", false},
                                     {"message", "Cuenta creada. Revisa tu correo para verificarla."}},
                         Status::Created);
    });

    // The answer never tells whether the address is registered.
    server.route("/v1/auth/forgot-password", QHttpServerRequest::Method::Post, [](const QHttpServerRequest& request) {
        if (!jsonBody(request))
            return invalidRequestReply();
        return dataReply(QJsonObject{
            {"message", "Si el correo está registrado, recibirás instrucciones para restablecer tu contraseña."}});
    });

    server.route("/v1/auth/refresh", QHttpServerRequest::Method::Post, [&state](const QHttpServerRequest& request) {
        const auto body = jsonBody(request);
        // An unreadable body is not refused here as in the other routes: it becomes an empty token
        // and goes through refresh() like any other.
        const QString refreshToken = body ? body->value("refresh_token").toString() : QString();
        const auto pair = state.tokens.refresh(refreshToken);
        // The pair carries no account id, so it is read back from the new access token. A refused
        // refresh and an account that is not found both end as null and share one reply.
        const DemoAccount* account = pair ? state.accounts.byId(*state.tokens.userOfAccessToken(pair->accessToken)) : nullptr;
        if (!account)
            return errorReply(Status::Unauthorized, QStringLiteral("INVALID_REFRESH_TOKEN"),
                              QStringLiteral("Sesión expirada. Inicia sesión de nuevo."));
        return dataReply(authPayload(*pair, *account));
    });
}

} // namespace lumora::dev
