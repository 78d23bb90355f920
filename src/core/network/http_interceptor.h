#pragma once

#include "core/network/http_error.h"

#include <QCoroTask>

namespace lumora {

// A link of HttpClient's chain. Request hooks run in chain order before every attempt; when an
// attempt fails, error hooks run in chain order: each passes the error on (returns an HttpError)
// or completes the original request with a response of its own (returns an HttpResponse), which
// ends the chain.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;

    virtual QCoro::Task<HttpRequestOptions> onRequest(HttpRequestOptions options);
    virtual QCoro::Task<HttpOutcome> onError(HttpError error);
};

} // namespace lumora
