/*
 * Builds the replies and reads the request bodies that the route handlers share. Success is
 * wrapped under "data" and failure under "error", and the two fixed refusals go through
 * errorReply() so that their shape stays the same.
 */
#include "json_replies.h"

#include <QJsonDocument>

namespace lumora::dev {

QHttpServerResponse dataReply(const QJsonValue& payload, QHttpServerResponse::StatusCode status)
{
    return QHttpServerResponse(QJsonObject{{"data", payload}}, status);
}

QHttpServerResponse errorReply(QHttpServerResponse::StatusCode status, const QString& code, const QString& message)
{
    return QHttpServerResponse(QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}, status);
}

QHttpServerResponse invalidRequestReply()
{
    return errorReply(QHttpServerResponse::StatusCode::BadRequest, QStringLiteral("VALIDATION_ERROR"),
                      QStringLiteral("Solicitud no válida."));
}

QString timestamp(const QDateTime& time)
{
    // Whole seconds with a trailing Z, as in "2030-01-02T03:04:05Z".
    return time.toUTC().toString(Qt::ISODate);
}

QHttpServerResponse unauthorizedReply()
{
    return errorReply(QHttpServerResponse::StatusCode::Unauthorized, QStringLiteral("UNAUTHORIZED"),
                      QStringLiteral("Sesión expirada. Inicia sesión de nuevo."));
}

std::optional<QJsonObject> jsonBody(const QHttpServerRequest& request)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.body());
    // Text that does not parse gives a null document, so it ends here just as an array does; "{}"
    // passes as an empty object.
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace lumora::dev
