/*
 * Exchanges credentials, codes and refresh tokens with the backend for AuthResponse values and
 * keeps the resulting session in TokenManager. login and verify2fa both end in completeSignIn,
 * which writes the store before it sets the in-memory user and flag. restoreSession takes up a
 * stored session, going through refreshToken when the access token is no longer good. clearSession
 * is the shared way out for logout, for a failed refresh and for a restore without remember-me.
 */
#include "features/auth/data/auth_repository_impl.h"

#include "core/network/api_client.h"
#include "features/auth/data/token_manager.h"

#include <variant>

namespace lumora {

namespace {
// What "/auth/login" answers: either a finished sign-in or the temporary token of a two-factor one.
using LoginPayload = std::variant<AuthResponse, QString>;

// A payload that is neither throws, which the client reports as "INTERNAL_ERROR"; a 2FA request
// without a usable temporary token counts as neither, since no code could ever be verified.
LoginPayload loginPayloadFromJson(const Json& json)
{
    // Tested first because the two answers have different required keys. A JSON false or the
    // string "true" does not equal true, so such a payload goes on to AuthResponse::fromJson.
    if (const auto it = json.find("requires_2fa"); it != json.end() && *it == true)
        return json::requireString(json, "temp_token");
    return AuthResponse::fromJson(json);
}

AppError sessionExpired()
{
    return AppError{QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sesión expirada. Inicia sesión de nuevo."), {}};
}
} // namespace

AuthRepositoryImpl::AuthRepositoryImpl(ApiClient& api, std::unique_ptr<TokenManager> tokens)
    : _api(api), _tokens(std::move(tokens))
{
}

// Defined here, where TokenManager is a complete type; the header only forward-declares it, and
// unique_ptr cannot delete an incomplete type.
AuthRepositoryImpl::~AuthRepositoryImpl() = default;

QCoro::Task<Result<AuthResponse>> AuthRepositoryImpl::login(QString email, QString password, bool rememberMe)
{
    // Kept in a member because verify2fa receives no such argument: when a code is required,
    // completeSignIn runs only in that later call and still has to store this choice.
    _rememberMe = rememberMe;
    OrderedJson body = OrderedJson::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    const auto payload = co_await _api.post<LoginPayload>(QStringLiteral("/auth/login"), std::move(body),
                                                           &loginPayloadFromJson);
    if (payload.isFailure())
        co_return Failure{payload.error()};
    // The second factor travels as a failure, with nothing stored yet. The caller takes temp_token
    // from the details and passes it to verify2fa.
    if (const auto* tempToken = std::get_if<QString>(&payload.data())) {
        Json details = Json::object();
        details["temp_token"] = tempToken->toStdString();
        co_return Failure{AppError{QStringLiteral("REQUIRES_2FA"), QStringLiteral("2FA requerido"), details}};
    }
    const auto& response = std::get<AuthResponse>(payload.data());
    // A refused store write fails the sign-in even though the backend accepted it, so a success
    // here means the session can be restored later.
    if (auto stored = co_await completeSignIn(response); stored.isFailure())
        co_return Failure{stored.error()};
    co_return Success(response);
}

QCoro::Task<Result<AuthResponse>> AuthRepositoryImpl::verify2fa(QString code, QString tempToken)
{
    OrderedJson body = OrderedJson::object();
    body["temp_token"] = tempToken.toStdString();
    body["code"] = code.toStdString();
    auto response = co_await _api.post<AuthResponse>(QStringLiteral("/auth/2fa/verify"), std::move(body),
                                                      &AuthResponse::fromJson);
    if (response.isFailure())
        co_return response;
    if (auto stored = co_await completeSignIn(response.data()); stored.isFailure())
        co_return Failure{stored.error()};
    co_return response;
}

// The session counts as signed in only once everything is stored.
QCoro::Task<Result<void>> AuthRepositoryImpl::completeSignIn(const AuthResponse& response)
{
    if (auto saved = co_await _tokens->saveTokens(response.accessToken, response.refreshToken); saved.isFailure())
        co_return saved;
    if (auto saved = co_await _tokens->saveUser(response.user); saved.isFailure())
        co_return saved;
    // A stored false makes the next restoreSession clear the session instead of taking it up.
    if (auto saved = co_await _tokens->setRememberMe(_rememberMe); saved.isFailure())
        co_return saved;
    _currentUser = response.user;
    _authenticated = true;
    co_return Success();
}

QCoro::Task<Result<RegisterResponse>> AuthRepositoryImpl::registerAccount(QString email, QString password,
                                                                          std::optional<QString> referralCode)
{
    OrderedJson body = OrderedJson::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    // Without a referral code the key is left out of the body altogether rather than sent as null
    // or empty text.
    if (referralCode)
        body["referral_code"] = referralCode->toStdString();
    co_return co_await _api.post<RegisterResponse>(QStringLiteral("/auth/register"), std::move(body),
                                                   &RegisterResponse::fromJson);
}

QCoro::Task<Result<ForgotPasswordResponse>> AuthRepositoryImpl::forgotPassword(QString email)
{
    OrderedJson body = OrderedJson::object();
    body["email"] = email.toStdString();
    co_return co_await _api.post<ForgotPasswordResponse>(QStringLiteral("/auth/forgot-password"), std::move(body),
                                                         &ForgotPasswordResponse::fromJson);
}

QCoro::Task<Result<AuthResponse>> AuthRepositoryImpl::refreshToken()
{
    const auto stored = co_await _tokens->getRefreshToken();
    if (stored.isFailure())
        co_return Failure{stored.error()};
    // The read can succeed and still find no token; that case gets its own error and no request is
    // sent.
    if (!stored.data())
        co_return Failure{sessionExpired()};
    OrderedJson body = OrderedJson::object();
    body["refresh_token"] = stored.data()->toStdString();
    auto response = co_await _api.post<AuthResponse>(QStringLiteral("/auth/refresh"), std::move(body),
                                                      &AuthResponse::fromJson);
    if (response.isFailure()) {
        // The session is dropped in memory and in the store before the backend's error is
        // returned, so callers see isAuthenticated() turn false along with the failure.
        co_await clearSession();
        co_return response;
    }
    // Only the token pair is replaced here. The user record written at sign-in stays in the store,
    // and restoreSession reads it from there after a refresh.
    if (auto saved = co_await _tokens->saveTokens(response.data().accessToken, response.data().refreshToken);
        saved.isFailure())
        co_return Failure{saved.error()};
    co_return response;
}

// Steps 2 and 5 of the restore: the answer is whether a user record is stored.
QCoro::Task<bool> AuthRepositoryImpl::takeUpStoredUser()
{
    const auto user = co_await _tokens->getUser();
    // A failed read is treated like an absent user, which keeps the flag and the user in step.
    _currentUser = user.isSuccess() ? user.data() : std::nullopt;
    _authenticated = _currentUser.has_value();
    co_return _authenticated;
}

QCoro::Task<bool> AuthRepositoryImpl::restoreSession()
{
    const auto rememberMe = co_await _tokens->getRememberMe();
    // When the choice cannot be read the entries are left alone, so a later start can still
    // restore them.
    if (rememberMe.isFailure())
        co_return false;
    if (!rememberMe.data()) {
        co_await clearSession();
        co_return false;
    }
    // An access token that is still valid needs no request, so this path also works without a
    // network.
    if (co_await _tokens->hasValidSession())
        co_return co_await takeUpStoredUser();
    const auto refreshTokenStored = co_await _tokens->getRefreshToken();
    if (refreshTokenStored.isFailure() || !refreshTokenStored.data())
        co_return false;
    if ((co_await refreshToken()).isFailure())
        co_return false;
    co_return co_await takeUpStoredUser();
}

QCoro::Task<Result<void>> AuthRepositoryImpl::clearSession()
{
    // Memory is reset before the first suspension: isAuthenticated() is already false while the
    // store is being emptied, and stays false if a delete fails.
    _currentUser.reset();
    _authenticated = false;
    co_return co_await _tokens->clearAll();
}

QCoro::Task<Result<void>> AuthRepositoryImpl::logout()
{
    co_return co_await clearSession();
}

} // namespace lumora
