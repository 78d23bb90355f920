// libFuzzer target over what the backend (or the secure store) hands the client: response bodies
// through the envelope unwrapping and the error mapping, and access tokens through the claims
// decoding. None of it may crash, hang or recurse without bound.

#include "core/network/access_token_claims.h"
#include "core/network/api_error_mapper.h"
#include "core/network/json_body.h"
#include "core/network/response_envelope.h"

#include <cstddef>
#include <cstdint>

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // First byte picks the status, the rest is the body (and, as text, a token).
    const int status = 200 + (data[0] % 4) * 100 + data[1] % 30;
    const QByteArray body(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const std::optional<Json> parsed = parseJsonBody(body);
    const Json payload = ResponseEnvelope::payloadObject(parsed);
    if (!payload.is_object())
        __builtin_trap();
    try {
        const Json::array_t items = ResponseEnvelope::listItems(parsed);
        for (const Json& item : items) {
            if (!item.is_object())
                __builtin_trap();
        }
    } catch (const JsonDecodeError&) {
        // A list body of the wrong shape: the client reports "INTERNAL_ERROR".
    }

    HttpError error{HttpError::Kind::badResponse, HttpResponse{status, parsed, {}}, {}, {}};
    const AppError mapped = ApiErrorMapper::map(error);
    // A backend may send an empty "code" or "message"; it is passed on as sent.
    if (mapped.details && !mapped.details->is_object())
        __builtin_trap();
    (void)mapped.toString();

    (void)AccessTokenClaims::expiry(QString::fromUtf8(body));
    return 0;
}
