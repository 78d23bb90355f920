#pragma once

#include "core/utils/json_reader.h"

#include <optional>

namespace lumora {

// Reads the payload out of the backend's {"data": ...} envelope.
class ResponseEnvelope {
public:
    // "data" when it is an object; an empty object in every other case.
    static Json payloadObject(const std::optional<Json>& body);
    // The elements of "data": none for null or absent; throws JsonDecodeError when the body is not
    // an object, "data" is not an array, or an element is not an object.
    static Json::array_t listItems(const std::optional<Json>& body);
};

} // namespace lumora
