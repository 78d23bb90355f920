#pragma once

#include "core/network/http_interceptor.h"

#include <functional>

namespace lumora {

class HttpClient;
class SecureStorage;

// Puts the stored access token on every request except sign-in, registration and refresh, and on
// a 401 refreshes the token pair once and repeats the request. One refresh at a time: a 401 that
// arrives while a refresh is under way is passed on as it is.
//
// Only a refused refresh (its own 401, or an answer without both tokens) ends the session: both
// tokens are deleted and `sessionEnded` runs. A refresh that could not get through (time limit,
// connection, server error) passes its own error on and keeps the tokens, and so does a repeated
// request that fails for a reason of its own.
class AuthInterceptor final : public HttpInterceptor {
public:
    AuthInterceptor(SecureStorage& storage, HttpClient& client, std::function<void()> sessionEnded = {});

    QCoro::Task<HttpRequestOptions> onRequest(HttpRequestOptions options) override;
    QCoro::Task<HttpOutcome> onError(HttpError error) override;

private:
    // The new access token once stored; neither member for a refused refresh; the error to pass on
    // for a refresh that did not get through (`initial` when the store refused the new pair).
    struct Refreshed {
        std::optional<QString> accessToken;
        std::optional<HttpError> notThrough;
    };
    QCoro::Task<Refreshed> refresh(QString refreshToken, HttpError initial);
    QCoro::Task<> endSession();

    SecureStorage& _storage;
    HttpClient& _client;
    std::function<void()> _sessionEnded;
    bool _refreshing = false;
};

} // namespace lumora
