#pragma once

#include "core/network/http_interceptor.h"
#include "core/network/http_transport.h"

#include <QUrl>

#include <memory>
#include <vector>

namespace lumora {

// The HTTP client with its interceptor chain. `send` runs the request hooks, one attempt, and on
// failure the error hooks; hooks may re-send through `send`, which runs the whole chain again.
class HttpClient {
public:
    HttpClient(QUrl baseUrl, QMap<QByteArray, QByteArray> defaultHeaders, std::unique_ptr<HttpTransport> transport);
    ~HttpClient();

    void addInterceptor(std::unique_ptr<HttpInterceptor> interceptor);

    // Success is an HttpResponse with a 2xx status; anything else is the error the chain passed on.
    QCoro::Task<HttpOutcome> send(HttpRequestOptions options);

private:
    QUrl _baseUrl;
    QMap<QByteArray, QByteArray> _defaultHeaders;
    std::unique_ptr<HttpTransport> _transport;
    std::vector<std::unique_ptr<HttpInterceptor>> _interceptors;
};

} // namespace lumora
