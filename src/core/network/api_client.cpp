/*
 * Builds the HTTP client behind every backend request and turns each outcome into a Result.
 * Requests from del and the header's get, post and getList all go through send, which checks the
 * path, awaits the interceptor-equipped client and maps failures to AppError. The auth
 * interceptor's callback surfaces as sessionEnded.
 */
#include "core/network/api_client.h"

#include "core/network/auth_interceptor.h"
#include "core/network/certificate_pinning.h"
#include "core/network/http_client.h"
#include "core/network/retry_interceptor.h"

namespace lumora {

namespace {
// A path must keep its shape: no empty, "." or ".." segment (an id inserted as "" or ".." would
// otherwise reach another resource).
bool hasSafeShape(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    // "/" alone gives one empty segment and is refused, and so is a trailing slash.
    const QStringList segments = path.mid(1).split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        // Decoded before comparing, so "%2e%2e" is caught as "..".
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (decoded.isEmpty() || decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return false;
    }
    return true;
}
} // namespace

ApiClient::ApiClient(SecureStorage& storage, Clock& clock, ApiClientConfig config, QObject* parent)
    : QObject(parent)
{
    QString origin = config.baseUrl.toString(QUrl::FullyEncoded);
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    _origin = QUrl(origin);
    const QUrl baseUrl(origin + QStringLiteral("/v1"));
    const QMap<QByteArray, QByteArray> jsonHeaders{{"Content-Type", "application/json"},
                                                   {"Accept", "application/json"}};
    // Captures its own copy of caFile, since config ends with the constructor.
    auto pinnedTls = [caFile = config.caFile] { return CertificatePinning::configuration(caFile); };
    _http = std::make_unique<HttpClient>(baseUrl, jsonHeaders, std::make_unique<HttpTransport>(clock, std::move(pinnedTls)));
    _http->addInterceptor(std::make_unique<AuthInterceptor>(storage, *_http, [this] { emit sessionEnded(); }));
    _http->addInterceptor(std::make_unique<RetryInterceptor>(*_http, clock));
}

// Defined here because unique_ptr needs the complete HttpClient to delete it, and the header only
// forward-declares it.
ApiClient::~ApiClient() = default;

QCoro::Task<Result<void>> ApiClient::del(QString path)
{
    const Result<HttpResponse> response = co_await send("DELETE", std::move(path), QUrlQuery(), std::nullopt);
    if (response.isFailure())
        co_return Failure{response.error()};
    co_return Success();
}

QCoro::Task<Result<HttpResponse>> ApiClient::send(QByteArray method, QString path, QUrlQuery query,
                                                  std::optional<QByteArray> body)
{
    // A refused path fails before any request is built.
    if (!hasSafeShape(path))
        co_return Failure{ApiErrorMapper::internalError()};
    HttpRequestOptions options{std::move(method), std::move(path), std::move(query), {}, std::move(body), {}};
    HttpOutcome outcome;
    // Exceptions stop here, so callers co_awaiting send handle a Result only.
    try {
        outcome = co_await _http->send(std::move(options));
    } catch (...) {
        co_return Failure{ApiErrorMapper::internalError()};
    }
    if (auto* error = std::get_if<HttpError>(&outcome))
        co_return Failure{ApiErrorMapper::map(*error)};
    co_return Success(std::get<HttpResponse>(std::move(outcome)));
}

} // namespace lumora
