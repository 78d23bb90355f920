#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace lumora {

using Json = nlohmann::json;
// Request bodies and documents whose key order matters.
using OrderedJson = nlohmann::ordered_json;

// Thrown by the strict readers when a backend object lacks a required key or holds the wrong
// type. ApiClient turns it into an "INTERNAL_ERROR" failure; it never leaves a repository.
class JsonDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict readers over a JSON object. `require*` throw JsonDecodeError when the key is absent,
// null or of another type; `optional*` answer none for absent or null and throw for another type.
// Integers must be JSON integers (2.0 is not an int); reals accept integers too.
namespace json {

const Json& requireObject(const Json& object, const char* key);
QString requireString(const Json& object, const char* key);
qint64 requireInt(const Json& object, const char* key);
double requireDouble(const Json& object, const char* key);
bool requireBool(const Json& object, const char* key);

std::optional<QString> optionalString(const Json& object, const char* key);
std::optional<qint64> optionalInt(const Json& object, const char* key);
std::optional<double> optionalDouble(const Json& object, const char* key);
std::optional<bool> optionalBool(const Json& object, const char* key);
// Any JSON number, truncated toward zero (12.7 reads 12); throws for a number no qint64 holds.
std::optional<qint64> optionalTruncatedInt(const Json& object, const char* key);

inline std::string toStd(const QString& text) { return text.toStdString(); }
inline QString fromStd(const std::string& text) { return QString::fromStdString(text); }

} // namespace json
} // namespace lumora
