/*
 * Answers the connect, disconnect and status endpoints from the shared demo state. Both connect
 * routes first go through one check that identifies the user, confirms the device is theirs and
 * stores the account's single live connection. They then build their reply from the configured
 * endpoints. Disconnect and status later look up that same entry by account. The handlers hold the
 * state by reference, so it must outlive the server.
 */
#include "bearer_user.h"
#include "demo_state.h"
#include "json_replies.h"
#include "routes.h"

#include <QDateTime>
#include <QHttpServer>
#include <QJsonArray>
#include <QUuid>

namespace lumora::dev {

namespace {
using Status = QHttpServerResponse::StatusCode;

// An unknown device, another account's device and a missing id all get this one reply, so the
// client cannot tell them apart.
QHttpServerResponse deviceNotFound()
{
    return errorReply(Status::NotFound, QStringLiteral("DEVICE_NOT_FOUND"), QStringLiteral("Dispositivo no encontrado."));
}

// Only the user's own devices are searched, so an id that exists under another account still gives
// false.
bool ownsDevice(const DemoState& state, const QString& user, const QString& deviceId)
{
    for (const DemoDevice& device : state.devices.of(user)) {
        if (device.id == deviceId)
            return true;
    }
    return false;
}

QString hostOf(const QString& endpoint) { return endpoint.section(QLatin1Char(':'), 0, 0); }
int portOf(const QString& endpoint) { return endpoint.section(QLatin1Char(':'), -1).toInt(); }

// Builds the fields that all three transports share. Keys, addresses and DNS come from the same
// endpoints record; callers insert their transport's own block afterwards.
QJsonObject profile(const TunnelEndpoints& e, const char* protocol, const char* transport, int priority,
                    const QString& endpoint)
{
    return QJsonObject{{"protocol", protocol},
                       {"priority", priority},
                       {"endpoint", endpoint},
                       {"transport", transport},
                       {"server_public_key", e.serverPublicKey},
                       {"client_tunnel_ip", e.clientTunnelIp},
                       {"dns", e.dns},
                       {"allowed_ips", e.allowedIps},
                       {"persistent_keepalive", 25}};
}

// Checks the session and the device and records a new connection for the account; the refusal
// when they do not hold.
std::optional<QHttpServerResponse> recordConnection(DemoState& state, const QHttpServerRequest& request, QString& user,
                                          QString& connectionId)
{
    // The session is checked before the body is read, so a bad token is refused as unauthorized
    // even when the body is malformed too.
    const auto bearer = bearerUser(request, state.tokens);
    if (!bearer)
        return unauthorizedReply();
    // A body that does not parse or lacks the field leaves the id empty. That matches no device,
    // so it ends as "not found" instead of needing its own error.
    const auto body = jsonBody(request);
    const QString deviceId = body ? body->value("device_id").toString() : QString();
    if (!ownsDevice(state, *bearer, deviceId))
        return deviceNotFound();
    // The output parameters are written only once both checks have passed; callers may use them
    // only when no refusal comes back.
    user = *bearer;
    connectionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Inserting replaces the account's previous entry. A second connect therefore takes over, and
    // the earlier connection id no longer matches anything.
    state.connections.byAccount.insert(user, {deviceId, connectionId, QDateTime::currentMSecsSinceEpoch()});
    return std::nullopt;
}
} // namespace

void registerConnectionRoutes(QHttpServer& server, DemoState& state)
{
    server.route("/v1/connect", QHttpServerRequest::Method::Post, [&state](const QHttpServerRequest& request) {
        QString user, connectionId;
        // The response type can only be moved, so it is moved out of the optional.
        if (auto refused = recordConnection(state, request, user, connectionId))
            return std::move(*refused);
        const TunnelEndpoints& e = state.connections.endpoints;
        // This reply describes the WireGuard endpoint alone; the fallback chain gives names
        // without any addresses for them.
        return dataReply(QJsonObject{
            {"server", QJsonObject{{"name", "Madrid 1"}, {"country", "ES"}, {"ip", hostOf(e.wireguard)},
                                   {"port", portOf(e.wireguard)}, {"public_key", e.serverPublicKey}}},
            {"client", QJsonObject{{"tunnel_ip", e.clientTunnelIp}, {"dns", e.dns}, {"allowed_ips", e.allowedIps},
                                   {"persistent_keepalive", 25}}},
            {"connection_id", connectionId},
            {"fallback_chain", QJsonArray{"standard", "obfuscated_amnezia", "obfuscated_websocket"}},
        });
    });

    server.route("/v1/connect/multi-profile", QHttpServerRequest::Method::Post,
                 [&state](const QHttpServerRequest& request) {
                     QString user, connectionId;
                     if (auto refused = recordConnection(state, request, user, connectionId))
                         return std::move(*refused);
                     const TunnelEndpoints& e = state.connections.endpoints;
                     // Priorities run 1, 2, 3 in the order the profiles are listed below, starting
                     // with plain WireGuard.
                     QJsonObject amnezia = profile(e, "amneziawg", "amneziawg", 2, e.amneziaWg);
                     amnezia.insert("obfuscation", QJsonObject{{"mode", "awg"}, {"jc", 4}, {"jmin", 40}, {"jmax", 70}});
                     // The SNI is derived from the endpoint's host, so it follows when the
                     // endpoint is replaced from the command line.
                     QJsonObject vless = profile(e, "websocket", "vless-ws-tls", 3, e.xray);
                     vless.insert("xray_config", QJsonObject{{"uuid", "6f1c3c57-5d0e-4b8e-9a51-2f5b8f3f7c11"},
                                                             {"path", "/ws"},
                                                             {"sni", hostOf(e.xray)}});
                     return dataReply(QJsonObject{
                         {"profiles", QJsonArray{profile(e, "wireguard", "udp", 1, e.wireguard), amnezia, vless}},
                         {"connection_id", connectionId},
                         {"health_check", QJsonObject{{"interval_seconds", 30}, {"timeout_seconds", 5}, {"fail_threshold", 3}}},
                         {"server_name", "Madrid 1"},
                         {"server_country", "ES"},
                     });
                 });

    server.route("/v1/disconnect", QHttpServerRequest::Method::Post, [&state](const QHttpServerRequest& request) {
        const auto user = bearerUser(request, state.tokens);
        if (!user)
            return unauthorizedReply();
        const auto body = jsonBody(request);
        const QString connectionId = body ? body->value("connection_id").toString() : QString();
        const auto live = state.connections.byAccount.constFind(*user);
        // A late or repeated disconnect still succeeds, with an empty object. After connecting as
        // A and then as B, disconnecting A ends here and leaves B running.
        if (live == state.connections.byAccount.constEnd() || live->connectionId != connectionId)
            return dataReply(QJsonObject{});
        // Integer division drops the partial second: 59,999 ms is reported as 59. The duration
        // must be taken before the removal, which invalidates the iterator.
        const qint64 seconds = (QDateTime::currentMSecsSinceEpoch() - live->startedAtMs) / 1000;
        state.connections.byAccount.remove(*user);
        return dataReply(QJsonObject{{"session", QJsonObject{{"duration_seconds", seconds}}}});
    });

    // A connection whose device was removed (revoked) is no longer connected.
    server.route("/v1/connection/status", QHttpServerRequest::Method::Get, [&state](const QHttpServerRequest& request) {
        const auto user = bearerUser(request, state.tokens);
        if (!user)
            return unauthorizedReply();
        const auto live = state.connections.byAccount.constFind(*user);
        // Removing a device does not touch the connection map, so ownership is checked again on
        // each request. The stored entry stays; it is just reported as not connected.
        if (live == state.connections.byAccount.constEnd() || !ownsDevice(state, *user, live->deviceId))
            return dataReply(QJsonObject{{"connected", false}});
        return dataReply(QJsonObject{{"connected", true}, {"connection_id", live->connectionId}});
    });
}

} // namespace lumora::dev
