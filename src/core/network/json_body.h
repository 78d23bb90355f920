#pragma once

#include "core/utils/json_reader.h"

#include <QByteArray>

#include <optional>

namespace lumora {

// Nesting beyond this is refused: copying, comparing or printing a JSON value recurses.
inline constexpr int maxJsonBodyDepth = 128;

// The body decoded as JSON; none for an empty body, invalid JSON (or UTF-8) and nesting deeper
// than maxJsonBodyDepth.
std::optional<Json> parseJsonBody(const QByteArray& body);

} // namespace lumora
