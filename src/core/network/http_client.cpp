/*
 * Turns request options into one outcome. send fills in default headers, lets each interceptor
 * rewrite the options, makes one transport attempt, and walks the error hooks only if that attempt
 * failed. Interceptors run in the order they were added, in both directions.
 */
#include "core/network/http_client.h"

namespace lumora {

HttpClient::HttpClient(QUrl baseUrl, QMap<QByteArray, QByteArray> defaultHeaders,
                       std::unique_ptr<HttpTransport> transport)
    : _baseUrl(std::move(baseUrl)), _defaultHeaders(std::move(defaultHeaders)), _transport(std::move(transport))
{
}

HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::unique_ptr<HttpInterceptor> interceptor)
{
    _interceptors.push_back(std::move(interceptor));
}

QCoro::Task<HttpOutcome> HttpClient::send(HttpRequestOptions options)
{
    for (auto it = _defaultHeaders.cbegin(); it != _defaultHeaders.cend(); ++it) {
        // A header the request already carries under the same key wins over the default.
        if (!options.headers.contains(it.key()))
            options.headers.insert(it.key(), it.value());
    }
    for (const auto& interceptor : _interceptors)
        options = co_await interceptor->onRequest(std::move(options));

    QUrl url(_baseUrl.toString(QUrl::FullyEncoded) + options.path);
    if (!options.query.isEmpty())
        url.setQuery(options.query);
    HttpOutcome outcome = co_await _transport->send(url, options);
    if (std::holds_alternative<HttpResponse>(outcome))
        co_return outcome;

    for (const auto& interceptor : _interceptors) {
        // std::get cannot throw here: the loop is entered with an error and left as soon as a
        // response appears.
        outcome = co_await interceptor->onError(std::get<HttpError>(std::move(outcome)));
        if (std::holds_alternative<HttpResponse>(outcome))
            break;
    }
    co_return outcome;
}

} // namespace lumora
