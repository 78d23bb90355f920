/*
 * Lets sellers and administrators fetch an overview and create, read, rename, limit and remove
 * clients. A request passes managerOf() first, which yields either a Manager or a finished error
 * reply; then any body is checked, and DemoManagement does the work with the manager's id and,
 * except when creating, the admin flag. Handlers for a single client share that first step through
 * withManager(). The handlers refer to the caller's state, which must outlive the server.
 */
#include "bearer_user.h"
#include "demo_state.h"
#include "json_replies.h"
#include "routes.h"

#include <QHttpServer>

#include <cmath>
#include <variant>

namespace lumora::dev {

namespace {
using Status = QHttpServerResponse::StatusCode;

// The signed-in manager: account id and whether it is an administrator.
struct Manager {
    QString id;
    bool admin = false;
};

// The manager of the request, or the error reply for anyone else.
std::variant<Manager, QHttpServerResponse> managerOf(const QHttpServerRequest& request, const DemoState& state)
{
    const auto user = bearerUser(request, state.tokens);
    if (!user)
        return errorReply(Status::Unauthorized, QStringLiteral("UNAUTHORIZED"),
                          QStringLiteral("Sesión expirada. Inicia sesión de nuevo."));
    // A missing session gave 401 above; a session whose account is not found or has another role
    // gives 403. Roles are compared exactly, so "Admin" would be refused.
    const DemoAccount* account = state.accounts.byId(*user);
    if (!account || (account->role != QLatin1String("seller") && account->role != QLatin1String("admin")))
        return errorReply(Status::Forbidden, QStringLiteral("FORBIDDEN"),
                          QStringLiteral("No tienes permiso para gestionar clientes."));
    return Manager{account->id, account->role == QLatin1String("admin")};
}

QHttpServerResponse notFound()
{
    return errorReply(Status::NotFound, QStringLiteral("CLIENT_NOT_FOUND"), QStringLiteral("Cliente no encontrado."));
}

QHttpServerResponse invalid(const QString& message)
{
    return errorReply(Status::BadRequest, QStringLiteral("VALIDATION_ERROR"), message);
}

// A whole number above 0 that fits an int.
std::optional<int> positiveWhole(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 0.5 and 2.5 are refused, 1 and 1000000 are accepted. The range is tested before the cast,
    // since converting a double too large for an int is undefined behaviour.
    if (number < 1 || number > 1000000 || std::trunc(number) != number)
        return std::nullopt;
    return int(number);
}

// Wraps a handler for a path with a client id, so that it runs only for a manager and receives
// that Manager first. The handler is copied into the returned lambda, while state is held by
// reference. It must return QHttpServerResponse, because both returns of the lambda have to deduce
// the same type.
template <typename Handle>
auto withManager(DemoState& state, Handle handle)
{
    return [&state, handle](const QString& clientId, const QHttpServerRequest& request) {
        auto manager = managerOf(request, state);
        // The reply can be moved but not copied, hence the std::move out of the variant.
        if (auto* refusal = std::get_if<QHttpServerResponse>(&manager))
            return std::move(*refusal);
        return handle(std::get<Manager>(manager), clientId, request);
    };
}
} // namespace

void registerManagementRoutes(QHttpServer& server, DemoState& state)
{
    server.route("/v1/management/overview", QHttpServerRequest::Method::Get,
                 [&state](const QHttpServerRequest& request) {
                     auto manager = managerOf(request, state);
                     if (auto* refusal = std::get_if<QHttpServerResponse>(&manager))
                         return std::move(*refusal);
                     const Manager& m = std::get<Manager>(manager);
                     return dataReply(state.management.overview(m.id, m.admin));
                 });

    server.route("/v1/management/clients", QHttpServerRequest::Method::Post,
                 [&state](const QHttpServerRequest& request) {
                     auto manager = managerOf(request, state);
                     if (auto* refusal = std::get_if<QHttpServerResponse>(&manager))
                         return std::move(*refusal);
                     const auto body = jsonBody(request);
                     const QString name = body ? body->value("name").toString().trimmed() : QString();
                     const QString slug = body ? body->value("planSlug").toString() : QString();
                     // A body that is no object leaves the name empty and the cap unset, so the
                     // check below refuses it. The slug is not tested here: a missing one reaches
                     // create() as an empty string.
                     const auto cap = body ? positiveWhole(body->value("dataCapGb")) : std::nullopt;
                     if (name.isEmpty() || !cap)
                         return invalid(QStringLiteral("Solicitud no válida."));
                     const auto created = state.management.create(std::get<Manager>(manager).id, name, slug, *cap);
                     if (!created)
                         return invalid(QStringLiteral("Plan no válido."));
                     return dataReply(*created, Status::Created);
                 });

    server.route("/v1/management/clients/<arg>", QHttpServerRequest::Method::Get,
                 withManager(state, [&state](const Manager& m, const QString& clientId, const QHttpServerRequest&) {
                     const auto client = state.management.client(m.id, m.admin, clientId);
                     return client ? dataReply(client->toJson()) : notFound();
                 }));

    server.route("/v1/management/clients/<arg>", QHttpServerRequest::Method::Delete,
                 withManager(state, [&state](const Manager& m, const QString& clientId, const QHttpServerRequest&) {
                     // Success answers 204 with no body, unlike the other routes here, which send
                     // JSON back.
                     if (!state.management.revoke(m.id, m.admin, clientId))
                         return notFound();
                     return QHttpServerResponse(Status::NoContent);
                 }));

    server.route("/v1/management/clients/<arg>/rename", QHttpServerRequest::Method::Post,
                 withManager(state, [&state](const Manager& m, const QString& clientId,
                                             const QHttpServerRequest& request) {
                     const auto body = jsonBody(request);
                     // Trimmed before the test, so a name of spaces alone is refused with 400
                     // before the client is looked up.
                     const QString name = body ? body->value("name").toString().trimmed() : QString();
                     if (name.isEmpty())
                         return invalid(QStringLiteral("El nombre no puede estar vacío."));
                     const auto client = state.management.rename(m.id, m.admin, clientId, name);
                     return client ? dataReply(client->toJson()) : notFound();
                 }));

    server.route("/v1/management/clients/<arg>/data-limit", QHttpServerRequest::Method::Post,
                 withManager(state, [&state](const Manager& m, const QString& clientId,
                                             const QHttpServerRequest& request) {
                     const auto body = jsonBody(request);
                     // The field has to be present even when it is null: null is a value of its
                     // own here, so leaving it out must not read as one.
                     if (!body || !body->contains("dataCapGb"))
                         return invalid(QStringLiteral("Solicitud no válida."));
                     const QJsonValue value = body->value("dataCapGb");
                     std::optional<int> cap;
                     // Null leaves the cap empty and goes on to setDataLimit(); 20 becomes a cap
                     // of 20, while 0, 2.5 or the text "20" answers 400.
                     if (!value.isNull()) {
                         cap = positiveWhole(value);
                         if (!cap)
                             return invalid(QStringLiteral("Límite no válido."));
                     }
                     const auto client = state.management.setDataLimit(m.id, m.admin, clientId, cap);
                     return client ? dataReply(client->toJson()) : notFound();
                 }));
}

} // namespace lumora::dev
