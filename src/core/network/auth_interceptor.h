#pragma once

#include "core/network/http_interceptor.h"

namespace lumora {

class HttpClient;
class SecureStorage;

// Puts the stored access token on every request except sign-in, registration and refresh, and on
// a 401 refreshes the token pair once and repeats the request. One refresh at a time: a 401 that
// arrives while a refresh is under way is passed on as it is.
class AuthInterceptor final : public HttpInterceptor {
public:
    AuthInterceptor(SecureStorage& storage, HttpClient& client);

    QCoro::Task<HttpRequestOptions> onRequest(HttpRequestOptions options) override;
    QCoro::Task<HttpOutcome> onError(HttpError error) override;

private:
    // The repeated request's response, or none when the refresh or the repeat failed.
    QCoro::Task<std::optional<HttpResponse>> refreshAndRepeat(QString refreshToken, HttpRequestOptions failed);

    SecureStorage& _storage;
    HttpClient& _client;
    bool _refreshing = false;
};

} // namespace lumora
