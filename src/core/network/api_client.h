#pragma once

// Interface contract of the backend client. The implementation (interceptors, pinning, error
// mapping) lives in api_client.cpp and its neighbours.

#include "core/utils/json_reader.h"
#include "core/utils/result.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QUrlQuery>

#include <functional>

namespace lumora {

class Clock;
class SecureStorage;

// Converts a payload object to a record; throws (JsonDecodeError or nlohmann's errors) when the
// object does not fit, which the client reports as "INTERNAL_ERROR".
template <typename T>
using JsonConverter = std::function<T(const Json&)>;

class ApiClient : public QObject {
    Q_OBJECT
public:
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
};

} // namespace lumora
