/*
 * Adds the stored access token to requests and, on a 401, trades the refresh token for a new pair
 * and repeats the request once. The refresh and the repeat go through the same client, so their
 * own failures can come back to onError; the shared _refreshing flag keeps that from recursing. A
 * refused refresh removes both tokens and reports the end of the session, while one that merely
 * did not get through keeps them.
 */
#include "core/network/auth_interceptor.h"

#include "core/network/http_client.h"
#include "core/platform/secure_storage.h"

namespace lumora {

namespace {
const QString accessTokenKey = QStringLiteral("access_token");
const QString refreshTokenKey = QStringLiteral("refresh_token");

// These calls work without a session, so they carry no bearer token.
bool skipsToken(const QString& path)
{
    for (const char* open : {"/auth/login", "/auth/register", "/auth/refresh"}) {
        if (path.contains(QLatin1String(open)))
            return true;
    }
    return false;
}

QByteArray bearer(const QString& token) { return "Bearer " + token.toUtf8(); }

// None when the member is missing or not a string: {"access_token": 5} gives none.
std::optional<QString> stringMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

// Storage and client are kept by reference and must outlive the interceptor.
AuthInterceptor::AuthInterceptor(SecureStorage& storage, HttpClient& client, std::function<void()> sessionEnded)
    : _storage(storage), _client(client), _sessionEnded(std::move(sessionEnded))
{
}

QCoro::Task<HttpRequestOptions> AuthInterceptor::onRequest(HttpRequestOptions options)
{
    if (skipsToken(options.path))
        co_return options;
    const auto token = co_await _storage.read(accessTokenKey);
    // A request is never held back for want of a token.
    if (token.isSuccess() && token.data())
        options.headers.insert("Authorization", bearer(*token.data()));
    co_return options;
}

QCoro::Task<HttpOutcome> AuthInterceptor::onError(HttpError error)
{
    // A refused refresh sent by someone else is an answer already: nothing to refresh it with.
    if (!error.response || error.response->status != 401 || _refreshing
        || error.request.path.contains(QLatin1String("/auth/refresh")))
        co_return error;
    // Set before the first wait: a second 401 handled meanwhile sees it. It stays set through the
    // repeat, whose own 401 is then passed on instead of refreshing again.
    _refreshing = true;

    const auto stored = co_await _storage.read(refreshTokenKey);
    // With no refresh token to use, the caller gets the original 401 and the session is not
    // reported as ended.
    if (stored.isFailure() || !stored.data()) {
        // Each return after the flag is set clears it first; left true, it would make later 401s
        // pass through without a refresh.
        _refreshing = false;
        co_return error;
    }
    Refreshed refreshed = co_await refresh(*stored.data(), error);
    if (!refreshed.accessToken) {
        _refreshing = false;
        // A refresh that failed with, say, a 503 hands that error to the caller instead of the
        // 401, and the stored tokens stay.
        if (refreshed.notThrough)
            co_return std::move(*refreshed.notThrough);
        co_await endSession();
        co_return error;
    }
    // The failed request is reused whole, so method, query and body are repeated with only the
    // authorization changed.
    HttpRequestOptions again = std::move(error.request);
    again.headers.insert("Authorization", bearer(*refreshed.accessToken));
    HttpOutcome repeated = co_await _client.send(std::move(again));
    _refreshing = false;
    co_return repeated;
}

// Three results: an access token (renewed), notThrough (undecided, session kept), or neither
// (refused, the caller ends the session). `initial` is the 401 to report if the new pair cannot be
// stored.
QCoro::Task<AuthInterceptor::Refreshed> AuthInterceptor::refresh(QString refreshToken, HttpError initial)
{
    OrderedJson body = OrderedJson::object();
    body["refresh_token"] = refreshToken.toStdString();
    HttpRequestOptions request{"POST", QStringLiteral("/auth/refresh"), {}, {}, QByteArray::fromStdString(body.dump()), {}};
    HttpOutcome outcome = co_await _client.send(std::move(request));
    if (auto* failed = std::get_if<HttpError>(&outcome)) {
        if (failed->response && failed->response->status == 401)
            co_return Refreshed{};
        co_return Refreshed{.notThrough = std::move(*failed)};
    }
    const HttpResponse& response = std::get<HttpResponse>(outcome);
    // A successful reply without a usable token pair counts as a refusal, just like a 401.
    if (!response.body || !response.body->is_object())
        co_return Refreshed{};
    const auto data = response.body->find("data");
    if (data == response.body->end() || !data->is_object())
        co_return Refreshed{};
    const auto accessToken = stringMember(*data, "access_token");
    const auto newRefreshToken = stringMember(*data, "refresh_token");
    if (!accessToken || !newRefreshToken)
        co_return Refreshed{};

    // A store that refuses the pair leaves the session as it was; the request fails with its 401.
    if ((co_await _storage.write(accessTokenKey, *accessToken)).isFailure()
        || (co_await _storage.write(refreshTokenKey, *newRefreshToken)).isFailure())
        co_return Refreshed{.notThrough = std::move(initial)};
    // Reached only once both tokens are stored.
    co_return Refreshed{.accessToken = accessToken};
}

QCoro::Task<> AuthInterceptor::endSession()
{
    // Both removals are awaited before the callback, so listeners run after them; their results do
    // not hold it back.
    co_await _storage.remove(accessTokenKey);
    co_await _storage.remove(refreshTokenKey);
    if (_sessionEnded)
        _sessionEnded();
}

} // namespace lumora
