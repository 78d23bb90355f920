/*
 * Reads typed values out of JSON objects and throws JsonDecodeError with the key's name when one
 * does not fit. Lookups go through member(), which treats an absent key and a null alike. The
 * scalar require* readers call their optional* counterpart, which rejects a wrong type, and then
 * only have to reject an empty result.
 */
#include "core/utils/json_reader.h"

#include <cmath>
#include <cstdint>

namespace lumora::json {

namespace {
[[noreturn]] void fail(const char* key, const char* expected)
{
    throw JsonDecodeError(std::string("\"") + key + "\": expected " + expected);
}

// The pointer refers into `object`, so it is valid only while that object lives and the entry
// stays in place. A non-object throws even for the optional readers.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        throw JsonDecodeError(std::string("expected an object holding \"") + key + "\"");
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json& present(const Json& object, const char* key, const char* expected)
{
    const Json* value = member(object, key);
    if (!value)
        fail(key, expected);
    return *value;
}
} // namespace

// Returns a reference into the caller's object, not a copy, so do not pass a temporary and keep
// the result.
const Json& requireObject(const Json& object, const char* key)
{
    const Json& value = present(object, key, "an object");
    if (!value.is_object())
        fail(key, "an object");
    return value;
}

QString requireString(const Json& object, const char* key)
{
    auto value = optionalString(object, key);
    if (!value)
        fail(key, "a string");
    return *value;
}

qint64 requireInt(const Json& object, const char* key)
{
    auto value = optionalInt(object, key);
    if (!value)
        fail(key, "an integer");
    return *value;
}

double requireDouble(const Json& object, const char* key)
{
    auto value = optionalDouble(object, key);
    if (!value)
        fail(key, "a number");
    return *value;
}

bool requireBool(const Json& object, const char* key)
{
    auto value = optionalBool(object, key);
    if (!value)
        fail(key, "a boolean");
    return *value;
}

std::optional<QString> optionalString(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, "a string");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> optionalInt(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    // Must come before the is_number_integer test, which is also true for unsigned values. Without
    // the range check 9223372036854775808 would turn negative in the cast.
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > std::uint64_t(std::numeric_limits<qint64>::max()))
            fail(key, "an integer in range");
        return qint64(unsignedValue);
    }
    if (!value->is_number_integer())
        fail(key, "an integer");
    return value->get<qint64>();
}

std::optional<double> optionalDouble(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        fail(key, "a number");
    return value->get<double>();
}

std::optional<bool> optionalBool(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        fail(key, "a boolean");
    return value->get<bool>();
}

std::optional<qint64> optionalTruncatedInt(const Json& object, const char* key)
{
    const auto value = optionalDouble(object, key);
    if (!value)
        return std::nullopt;
    // at() cannot throw here, because optionalDouble has just found the key.
    const Json& number = object.at(key);
    // Integers that fit are read directly, since a double holds only 53 significant bits:
    // 9007199254740993 would come back as 9007199254740992. Larger unsigned values fall through
    // and fail the range test below.
    if (number.is_number_integer() && !(number.is_number_unsigned() && number.get<quint64>() > quint64(INT64_MAX)))
        return number.get<qint64>();
    // Casting a double outside the qint64 range is undefined, so the limit sits a little below
    // 2^63, about 9.223e18. Within it, -12.7 gives -12.
    if (!std::isfinite(*value) || std::abs(*value) >= 9.2e18)
        fail(key, "a number in range");
    return static_cast<qint64>(std::trunc(*value));
}

} // namespace lumora::json
