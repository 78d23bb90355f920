#pragma once

// Interface contract of the backend client. The implementation (interceptors, pinning, error
// mapping) lives in api_client.cpp and its neighbours.

#include "core/network/api_client_config.h"
#include "core/network/api_error_mapper.h"
#include "core/network/http_response.h"
#include "core/network/response_envelope.h"
#include "core/utils/json_reader.h"
#include "core/utils/result.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace lumora {

class Clock;
class HttpClient;
class SecureStorage;

// Converts a payload object to a record; throws (JsonDecodeError or nlohmann's errors) when the
// object does not fit, which the client reports as "INTERNAL_ERROR".
template <typename T>
using JsonConverter = std::function<T(const Json&)>;

class ApiClient : public QObject {
    Q_OBJECT
public:
    // Base URL = config.baseUrl + "/v1"; TLS trusts only the pinned root (or config.caFile); the
    // Clock times the retry waits and the connection limits.
    ApiClient(SecureStorage& storage, Clock& clock, ApiClientConfig config, QObject* parent = nullptr);
    ~ApiClient() override;

    // The backend's origin (scheme, host, port), for those who must reach it and nothing else.
    const QUrl& origin() const { return _origin; }

    // GET path?query; the payload under "data" (an empty object when "data" is not an object).
    template <typename T>
    QCoro::Task<Result<T>> get(QString path, JsonConverter<T> fromJson, QUrlQuery query = {});
    // POST path with a JSON object body whose key order is kept.
    template <typename T>
    QCoro::Task<Result<T>> post(QString path, OrderedJson body, JsonConverter<T> fromJson);
    // GET path?query; "data" must be an array of objects (null or absent: empty list).
    template <typename T>
    QCoro::Task<Result<QList<T>>> getList(QString path, JsonConverter<T> fromJson, QUrlQuery query = {});
    // DELETE path; any 2xx is a success, the body is ignored.
    QCoro::Task<Result<void>> del(QString path);

signals:
    // The backend refused to refresh the session; both tokens are gone from the secure store.
    void sessionEnded();

private:
    // One request through the interceptor chain; failures already mapped to AppError.
    QCoro::Task<Result<HttpResponse>> send(QByteArray method, QString path, QUrlQuery query,
                                           std::optional<QByteArray> body);

    template <typename V, typename Convert>
    static Result<V> converted(Convert convert)
    {
        try {
            return Success(convert());
        } catch (...) {
            return Failure{ApiErrorMapper::internalError()};
        }
    }

    std::unique_ptr<HttpClient> _http;

    QUrl _origin;
};

template <typename T>
QCoro::Task<Result<T>> ApiClient::get(QString path, JsonConverter<T> fromJson, QUrlQuery query)
{
    const Result<HttpResponse> response = co_await send("GET", std::move(path), std::move(query), std::nullopt);
    if (response.isFailure())
        co_return Failure{response.error()};
    co_return converted<T>([&] { return fromJson(ResponseEnvelope::payloadObject(response.data().body)); });
}

template <typename T>
QCoro::Task<Result<T>> ApiClient::post(QString path, OrderedJson body, JsonConverter<T> fromJson)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = QByteArray::fromStdString(body.dump());
    } catch (...) {
        // A body that cannot be written as JSON (invalid UTF-8 in a string) is never sent.
        co_return Failure{ApiErrorMapper::internalError()};
    }
    const Result<HttpResponse> response = co_await send("POST", std::move(path), QUrlQuery(), std::move(bytes));
    if (response.isFailure())
        co_return Failure{response.error()};
    co_return converted<T>([&] { return fromJson(ResponseEnvelope::payloadObject(response.data().body)); });
}

template <typename T>
QCoro::Task<Result<QList<T>>> ApiClient::getList(QString path, JsonConverter<T> fromJson, QUrlQuery query)
{
    const Result<HttpResponse> response = co_await send("GET", std::move(path), std::move(query), std::nullopt);
    if (response.isFailure())
        co_return Failure{response.error()};
    co_return converted<QList<T>>([&] {
        QList<T> items;
        for (const Json& item : ResponseEnvelope::listItems(response.data().body))
            items.append(fromJson(item));
        return items;
    });
}

} // namespace lumora
