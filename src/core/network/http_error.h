#pragma once

#include "core/network/http_response.h"

#include <QString>

#include <optional>
#include <variant>

namespace lumora {

// A failed attempt: a transport failure (no response) or a status outside 200-299 (with one).
struct HttpError {
    enum class Kind {
        connectTimeout,   // no connection within the connect limit
        receiveTimeout,   // the server fell silent for the idle limit
        connectionError,  // refused, unreachable, name not resolved, reset
        tlsError,         // handshake failed (pinning included)
        cancelled,
        badResponse,      // a status outside 200-299; `response` is set
        oversizedResponse, // the body exceeded the size limit; `response` holds the status only
        unknown,          // anything else, including a client that refuses to send
    };

    Kind kind = Kind::unknown;
    std::optional<HttpResponse> response;
    HttpRequestOptions request;
    // For diagnostics only; never shown.
    QString detail;
};

// What an attempt, or the whole chain, ends with.
using HttpOutcome = std::variant<HttpResponse, HttpError>;

} // namespace lumora
