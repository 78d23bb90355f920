#pragma once

// Shared pieces of the management records' readers, writers and text forms.

#include "core/utils/json_reader.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

namespace lumora::managementJson {

// Any JSON number, truncated toward zero; a value no qint64 can hold does not fit.
inline std::optional<qint64> optionalTruncatedInt(const Json& object, const char* key)
{
    const auto value = json::optionalDouble(object, key);
    if (!value)
        return std::nullopt;
    const Json& number = object.at(key);
    if (number.is_number_integer() && !(number.is_number_unsigned() && number.get<quint64>() > quint64(INT64_MAX)))
        return number.get<qint64>();
    if (!std::isfinite(*value) || std::abs(*value) >= 9.2e18)
        throw JsonDecodeError(std::string("\"") + key + "\": number out of range");
    return static_cast<qint64>(std::trunc(*value));
}

inline qint64 requireTruncatedInt(const Json& object, const char* key)
{
    json::requireDouble(object, key); // absent, null or not a number
    return *optionalTruncatedInt(object, key);
}

inline QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString text(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }
inline QString text(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}
inline QString text(double value) { return QString::number(value); }

// "Type(name: value, ...)"; values are inserted as they are, never read as placeholders.
inline QString textForm(const char* type, std::initializer_list<std::pair<const char*, QString>> fields)
{
    QStringList parts;
    for (const auto& [name, value] : fields)
        parts << QString::fromLatin1(name) + QStringLiteral(": ") + value;
    return QString::fromLatin1(type) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <typename T>
OrderedJson jsonValue(const std::optional<T>& value)
{
    if (!value)
        return OrderedJson(nullptr);
    if constexpr (std::is_same_v<T, QString>)
        return OrderedJson(value->toStdString());
    else
        return OrderedJson(*value);
}

} // namespace lumora::managementJson
