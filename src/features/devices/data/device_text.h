#pragma once

// Shared pieces of the device records' text forms and JSON writers.

#include "core/utils/json_reader.h"

#include <QString>

#include <optional>

namespace lumora::deviceText {

inline QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString text(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("null");
}

inline OrderedJson jsonValue(const std::optional<QString>& value)
{
    return value ? OrderedJson(value->toStdString()) : OrderedJson(nullptr);
}

} // namespace lumora::deviceText
