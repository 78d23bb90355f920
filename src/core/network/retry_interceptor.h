#pragma once

#include "core/network/http_interceptor.h"

#include <chrono>
#include <vector>

namespace lumora {

class Clock;
class HttpClient;

// Repeats requests that failed for transient reasons (time limits, failed connections, 5xx), whatever
// their method, up to three times after 1, 2 and 4 seconds on the Clock. The count travels in the
// request's "retryCount" value.
class RetryInterceptor final : public HttpInterceptor {
public:
    static constexpr int maxRetries = 3;

    RetryInterceptor(HttpClient& client, Clock& clock);

    QCoro::Task<HttpOutcome> onError(HttpError error) override;

    static bool isRetryable(const HttpError& error);

private:
    HttpClient& _client;
    Clock& _clock;
    const std::vector<std::chrono::milliseconds> _delays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                         std::chrono::seconds(4)};
};

} // namespace lumora
