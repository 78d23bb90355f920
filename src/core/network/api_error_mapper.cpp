/*
 * Reduces a failed request to a code, a message for the user and optional details. The kind of
 * failure is looked at first, then whether there is a response, then the backend's own error
 * object, and the status only when nothing before it has decided.
 */
#include "core/network/api_error_mapper.h"

namespace lumora {

namespace {
AppError plain(const char* code, const char* message)
{
    return AppError{QString::fromUtf8(code), QString::fromUtf8(message), std::nullopt};
}

AppError networkError() { return plain("NETWORK_ERROR", "Error de conexión. Verifica tu internet."); }

// A missing member and one of the wrong type both give the fallback, so an odd error body cannot
// make the mapper throw.
QString stringOr(const Json& object, const char* key, const char* fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString::fromUtf8(fallback);
}

// The backend's {"error": {...}} body. An "error" member that is not an object is not one: the
// status decides then.
std::optional<AppError> backendError(const std::optional<Json>& body)
{
    if (!body || !body->is_object())
        return std::nullopt;
    const auto error = body->find("error");
    if (error == body->end() || !error->is_object())
        return std::nullopt;
    const auto details = error->find("details");
    // Code and message fall back separately: {"error": {"code": "X"}} keeps "X" and gets the
    // default message. Even an empty error object counts as the backend's answer and takes
    // precedence over the status. Details that are not an object are dropped.
    return AppError{stringOr(*error, "code", "UNKNOWN"), stringOr(*error, "message", "Error desconocido"),
                    details != error->end() && details->is_object() ? std::optional<Json>(*details) : std::nullopt};
}
} // namespace

AppError ApiErrorMapper::map(const HttpError& error)
{
    using Kind = HttpError::Kind;
    // Timeouts and connection failures return here, whether or not a response is attached; the
    // remaining kinds go on to the response.
    switch (error.kind) {
    case Kind::connectTimeout:
    case Kind::receiveTimeout:
        return plain("TIMEOUT", "La conexión tardó demasiado.");
    case Kind::connectionError:
    case Kind::tlsError:
        return networkError();
    default:
        break;
    }
    if (!error.response)
        return networkError();
    // Must come before the status table, or a specific backend message on a 404 would be replaced
    // by the generic one.
    if (auto backend = backendError(error.response->body))
        return *backend;
    switch (error.response->status) {
    case 401: return plain("UNAUTHORIZED", "Sesión expirada. Inicia sesión de nuevo.");
    case 403: return plain("FORBIDDEN", "Acceso denegado.");
    case 404: return plain("NOT_FOUND", "Recurso no encontrado.");
    case 429: return plain("RATE_LIMITED", "Demasiados intentos. Espera un momento.");
    // Statuses without a row of their own, such as 500, end as an internal error.
    default: return internalError();
    }
}

AppError ApiErrorMapper::internalError() { return plain("INTERNAL_ERROR", "Error del servidor. Intenta más tarde."); }

} // namespace lumora
