/*
 * Default hooks that hand their argument back unchanged, so a subclass overrides only what it
 * needs.
 */
#include "core/network/http_interceptor.h"

namespace lumora {

QCoro::Task<HttpRequestOptions> HttpInterceptor::onRequest(HttpRequestOptions options) { co_return options; }

QCoro::Task<HttpOutcome> HttpInterceptor::onError(HttpError error) { co_return error; }

} // namespace lumora
