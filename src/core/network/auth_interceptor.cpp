/*
 * Adds the stored access token to outgoing requests and, on a 401, trades the refresh token for a
 * new pair and sends the request again. The refresh and the repeat both go through the same
 * client, and so back through this interceptor; the refreshing flag keeps their own failures from
 * starting another round. The tokens live only in secure storage, which is read anew for each
 * request.
 */
#include "core/network/auth_interceptor.h"

#include "core/network/http_client.h"
#include "core/platform/secure_storage.h"

namespace lumora {

namespace {
const QString accessTokenKey = QStringLiteral("access_token");
const QString refreshTokenKey = QStringLiteral("refresh_token");

// Matches anywhere in the path, not just at its start.
bool skipsToken(const QString& path)
{
    for (const char* open : {"/auth/login", "/auth/register", "/auth/refresh"}) {
        if (path.contains(QLatin1String(open)))
            return true;
    }
    return false;
}

QByteArray bearer(const QString& token) { return "Bearer " + token.toUtf8(); }

std::optional<QString> stringMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

AuthInterceptor::AuthInterceptor(SecureStorage& storage, HttpClient& client) : _storage(storage), _client(client) {}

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
    // The flag also covers the 401 of the refresh request itself, which would otherwise try to
    // refresh again without end.
    if (!error.response || error.response->status != 401 || _refreshing)
        co_return error;
    // Set before the first wait: a second 401 handled meanwhile sees it.
    _refreshing = true;

    const auto stored = co_await _storage.read(refreshTokenKey);
    // The read worked but there is no refresh token, so there is no session to renew: the 401 goes
    // back and storage is left alone.
    if (stored.isSuccess() && !stored.data()) {
        _refreshing = false;
        co_return error;
    }
    std::optional<HttpResponse> repeated;
    if (stored.isSuccess())
        repeated = co_await refreshAndRepeat(*stored.data(), error.request);
    // Cleared only after the repeat has finished, so a 401 on the repeated request does not
    // trigger a second refresh.
    _refreshing = false;
    if (repeated)
        co_return *repeated;

    // Reached when the refresh token could not be read, or when the refresh or the repeat gave no
    // response. Both tokens are removed, so later requests go out without one, and the caller gets
    // the original 401.
    co_await _storage.remove(accessTokenKey);
    co_await _storage.remove(refreshTokenKey);
    co_return error;
}

QCoro::Task<std::optional<HttpResponse>> AuthInterceptor::refreshAndRepeat(QString refreshToken,
                                                                           HttpRequestOptions failed)
{
    OrderedJson body = OrderedJson::object();
    body["refresh_token"] = refreshToken.toStdString();
    HttpRequestOptions refresh{"POST", QStringLiteral("/auth/refresh"), {}, {}, QByteArray::fromStdString(body.dump()), {}};
    // The path is one that skips the token, so the expired access token is not sent along.
    const HttpOutcome refreshed = co_await _client.send(std::move(refresh));
    const auto* response = std::get_if<HttpResponse>(&refreshed);
    if (!response || !response->body || !response->body->is_object())
        co_return std::nullopt;
    const auto data = response->body->find("data");
    if (data == response->body->end() || !data->is_object())
        co_return std::nullopt;
    const auto accessToken = stringMember(*data, "access_token");
    const auto newRefreshToken = stringMember(*data, "refresh_token");
    // Both tokens are required before anything is written, so an incomplete answer cannot leave a
    // new token stored beside an old one.
    if (!accessToken || !newRefreshToken)
        co_return std::nullopt;

    // Stored before the repeat because onRequest reads the token from storage and would put the
    // old one back on the request. The second write is not tried when the first fails.
    if ((co_await _storage.write(accessTokenKey, *accessToken)).isFailure()
        || (co_await _storage.write(refreshTokenKey, *newRefreshToken)).isFailure())
        co_return std::nullopt;

    failed.headers.insert("Authorization", bearer(*accessToken));
    HttpOutcome again = co_await _client.send(std::move(failed));
    if (auto* ok = std::get_if<HttpResponse>(&again))
        co_return std::move(*ok);
    co_return std::nullopt;
}

} // namespace lumora
