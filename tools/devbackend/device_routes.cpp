/*
 * Serves listing, registering and removing the devices of the signed-in user. Each handler first
 * turns the bearer token into a user id, answering 401 without one, then works on the shared
 * DemoState and wraps the outcome as a reply. The handlers keep a reference to that state, so it
 * must outlive the server.
 */
#include "bearer_user.h"
#include "demo_state.h"
#include "json_replies.h"
#include "routes.h"

#include <QHttpServer>
#include <QJsonArray>

namespace lumora::dev {

namespace {
using Status = QHttpServerResponse::StatusCode;

// A WireGuard public key: 32 bytes in standard Base64.
bool isPublicKey(const QString& text)
{
    // 32 bytes take 11 groups of 4 characters, the last ending in one "=", hence 44. The length
    // test also refuses an unpadded 43-character key, and the abort option refuses stray
    // characters that the default decoding would skip.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return text.size() == 44 && decoded && decoded.decoded.size() == 32;
}
} // namespace

void registerDeviceRoutes(QHttpServer& server, DemoState& state)
{
    server.route("/v1/devices", QHttpServerRequest::Method::Get, [&state](const QHttpServerRequest& request) {
        const auto user = bearerUser(request, state.tokens);
        if (!user)
            return unauthorizedReply();
        QJsonArray devices;
        for (const DemoDevice& device : state.devices.of(*user))
            devices.append(device.toJson());
        return dataReply(devices);
    });

    server.route("/v1/devices", QHttpServerRequest::Method::Post, [&state](const QHttpServerRequest& request) {
        const auto user = bearerUser(request, state.tokens);
        if (!user)
            return unauthorizedReply();
        const auto body = jsonBody(request);
        // A missing body, a missing field and a field that is not a string all become an empty
        // string, so one test below refuses them together.
        const QString name = body ? body->value("name").toString() : QString();
        const QString platform = body ? body->value("platform").toString() : QString();
        const QString publicKey = body ? body->value("public_key").toString() : QString();
        if (name.isEmpty() || platform.isEmpty() || !isPublicKey(publicKey))
            return errorReply(Status::BadRequest, QStringLiteral("VALIDATION_ERROR"), QStringLiteral("Solicitud no válida."));
        // Asked before add(), so a key already registered gets 409 and no second device.
        if (state.devices.hasPublicKey(publicKey))
            return errorReply(Status::Conflict, QStringLiteral("PUBLIC_KEY_EXISTS"),
                              QStringLiteral("Esta clave pública ya está registrada."));
        return dataReply(state.devices.add(*user, name, platform, publicKey).toJson(), Status::Created);
    });

    server.route("/v1/devices/<arg>", QHttpServerRequest::Method::Delete,
                 [&state](const QString& deviceId, const QHttpServerRequest& request) {
                     const auto user = bearerUser(request, state.tokens);
                     if (!user)
                         return unauthorizedReply();
                     if (!state.devices.remove(*user, deviceId))
                         return errorReply(Status::NotFound, QStringLiteral("DEVICE_NOT_FOUND"),
                                           QStringLiteral("Dispositivo no encontrado."));
                     return QHttpServerResponse(Status::NoContent);
                 });
}

} // namespace lumora::dev
