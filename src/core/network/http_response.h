#pragma once

#include "core/network/http_request_options.h"
#include "core/utils/json_reader.h"

#include <optional>

namespace lumora {

// A response that arrived in full. `body` is the decoded JSON, none when the body was empty, not
// JSON, nested too deeply or too large.
struct HttpResponse {
    int status = 0;
    std::optional<Json> body;
    HttpRequestOptions request;
};

} // namespace lumora
