#pragma once

#include "core/network/http_error.h"
#include "core/utils/app_error.h"

namespace lumora {

// Turns a failed request into the AppError callers see, by one fixed table whose first matching
// row wins: time limits, connection failures, other failures without a response, the backend's
// own error body, then the status.
class ApiErrorMapper {
public:
    static AppError map(const HttpError& error);
    // For everything else that goes wrong around a request: an unusable payload, a converter
    // that rejects it, a request that cannot be built.
    static AppError internalError();
};

} // namespace lumora
