#pragma once

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>

#include <optional>

namespace lumora::dev {

// {"data": payload} with this status.
QHttpServerResponse dataReply(const QJsonValue& payload,
                              QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok);
// {"error": {"code": code, "message": message}} with this status.
QHttpServerResponse errorReply(QHttpServerResponse::StatusCode status, const QString& code, const QString& message);
// 401 "UNAUTHORIZED": no session, or one this server did not issue.
QHttpServerResponse unauthorizedReply();
// 400 "VALIDATION_ERROR": a body that lacks or mistypes a field.
QHttpServerResponse invalidRequestReply();
// A time as the backend writes it: UTC, ISO 8601.
QString timestamp(const QDateTime& time);
// The request body when it is a JSON object.
std::optional<QJsonObject> jsonBody(const QHttpServerRequest& request);

} // namespace lumora::dev
