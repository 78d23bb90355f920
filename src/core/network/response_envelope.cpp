/*
 * Unwraps "data" with two levels of strictness: payloadObject falls back to an empty object on a
 * mismatch, while listItems throws, so a malformed list cannot pass for an empty one.
 */
#include "core/network/response_envelope.h"

namespace lumora {

Json ResponseEnvelope::payloadObject(const std::optional<Json>& body)
{
    if (body && body->is_object()) {
        const auto data = body->find("data");
        if (data != body->end() && data->is_object())
            return *data;
    }
    return Json::object();
}

Json::array_t ResponseEnvelope::listItems(const std::optional<Json>& body)
{
    if (!body || !body->is_object())
        throw JsonDecodeError("list response is not a JSON object");
    const auto data = body->find("data");
    if (data == body->end() || data->is_null())
        return {};
    if (!data->is_array())
        throw JsonDecodeError("\"data\": expected an array");
    // Checked before anything is copied, so one bad element rejects the entire list.
    for (const Json& item : *data) {
        if (!item.is_object())
            throw JsonDecodeError("\"data\": expected an array of objects");
    }
    return data->get<Json::array_t>();
}

} // namespace lumora
