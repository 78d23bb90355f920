#include "core/network/retry_interceptor.h"

#include "core/network/http_client.h"
#include "core/utils/clock.h"

namespace lumora {

RetryInterceptor::RetryInterceptor(HttpClient& client, Clock& clock) : _client(client), _clock(clock) {}

bool RetryInterceptor::isRetryable(const HttpError& error)
{
    switch (error.kind) {
    case HttpError::Kind::connectTimeout:
    case HttpError::Kind::receiveTimeout:
    case HttpError::Kind::connectionError:
        return true;
    case HttpError::Kind::badResponse:
        return error.response && error.response->status >= 500 && error.response->status <= 599;
    default:
        // A failed TLS handshake will fail the same way again.
        return false;
    }
}

QCoro::Task<HttpOutcome> RetryInterceptor::onError(HttpError error)
{
    if (!isRetryable(error))
        co_return error;
    const int retries = error.request.extra.value(QStringLiteral("retryCount"), 0).toInt();
    if (retries >= maxRetries)
        co_return error;

    co_await _clock.sleep(_delays[std::min<std::size_t>(std::size_t(retries), _delays.size() - 1)]);
    HttpRequestOptions again = error.request;
    again.extra.insert(QStringLiteral("retryCount"), retries + 1);
    // The re-sent request went through the whole chain, its own retries included: its outcome is final.
    co_return co_await _client.send(std::move(again));
}

} // namespace lumora
