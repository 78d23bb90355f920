/*
 * Overloads that turn a record's fields into display text or ordered JSON, with an empty optional
 * becoming the text "null" or a JSON null.
 */
#pragma once

// Shared pieces of the records' text forms and JSON writers.

#include "core/utils/decimal_text.h"
#include "core/utils/json_reader.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace lumora::recordText {

inline QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString text(double value)
{
    return decimalText(value);
}

inline QString text(qint64 value)
{
    return QString::number(value);
}

template <typename T>
QString text(const std::optional<T>& value)
{
    return value ? text(*value) : QStringLiteral("null");
}

// Overload resolution prefers this non-template to the template above, which would need a text()
// for plain QString. A present string is not quoted, so "null" reads the same as an absent one.
inline QString text(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("null");
}

template <typename T>
OrderedJson jsonValue(const std::optional<T>& value)
{
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

inline OrderedJson jsonValue(const std::optional<QString>& value)
{
    return value ? OrderedJson(value->toStdString()) : OrderedJson(nullptr);
}

} // namespace lumora::recordText
