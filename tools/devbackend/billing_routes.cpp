/*
 * Serves plans, subscriptions, checkout, vouchers and manual payments over the shared DemoState.
 * The /v1 routes resolve the bearer token to an account before they do anything else and reply in
 * JSON. A checkout starts there and continues in a browser: the reply gives an address whose GET
 * shows a pay button and whose POST completes the purchase. Those two pages read no bearer token,
 * so the session id in the path links them to the account and plan. Vouchers activate a plan
 * directly, without a checkout.
 */
#include "bearer_user.h"
#include "demo_state.h"
#include "json_replies.h"
#include "routes.h"

#include <QHttpServer>

namespace lumora::dev {

namespace {
using Status = QHttpServerResponse::StatusCode;

// The title is escaped here but the body is inserted as HTML, so callers must escape every value
// they put into it. The reply has the default status 200, also for the "not found" pages.
QHttpServerResponse page(const QString& title, const QString& body)
{
    // Passing both values in one arg() call replaces them in a single pass, so a "%2" inside the
    // title is not taken for the body's place. The title fills both places marked %1.
    const QString html = QStringLiteral("<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>%1</title>"
                                        "<style>body{font-family:sans-serif;max-width:28em;margin:3em auto;}"
                                        "button{font-size:1.1em;padding:.5em 1.5em;}</style></head>"
                                        "<body><h1>%1</h1>%2</body></html>")
                             .arg(title.toHtmlEscaped(), body);
    return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), html.toUtf8());
}
} // namespace

void registerBillingRoutes(QHttpServer& server, DemoState& state)
{
    server.route("/v1/plans", QHttpServerRequest::Method::Get, [&state](const QHttpServerRequest& request) {
        // The token only has to belong to some account; the id is dropped because the plan list
        // does not depend on it.
        if (!bearerUser(request, state.tokens))
            return unauthorizedReply();
        return dataReply(state.subscriptions.plansJson());
    });

    server.route("/v1/subscriptions/current", QHttpServerRequest::Method::Get,
                 [&state](const QHttpServerRequest& request) {
                     const auto user = bearerUser(request, state.tokens);
                     if (!user)
                         return unauthorizedReply();
                     // An account without a subscription is an expected case, told apart from a
                     // bad token by 404 instead of the unauthorized reply.
                     const auto current = state.subscriptions.currentJson(*user);
                     if (!current)
                         return errorReply(Status::NotFound, QStringLiteral("SUBSCRIPTION_NOT_FOUND"),
                                           QStringLiteral("No tienes una suscripción activa."));
                     return dataReply(*current);
                 });

    server.route("/v1/subscriptions/checkout", QHttpServerRequest::Method::Post,
                 [&state](const QHttpServerRequest& request) {
                     const auto user = bearerUser(request, state.tokens);
                     if (!user)
                         return unauthorizedReply();
                     const auto body = jsonBody(request);
                     // An unreadable body, a missing field and a value of another type all become
                     // an empty string, so the one test below covers them.
                     const QString planId = body ? body->value("plan_id").toString() : QString();
                     const QString cycle = body ? body->value("billing_cycle").toString() : QString();
                     if (planId.isEmpty() || cycle.isEmpty())
                         return invalidRequestReply();
                     // The session remembers the plan, which is why the checkout pages need
                     // nothing but the session id.
                     const auto session = state.subscriptions.openCheckout(*user, planId);
                     if (!session)
                         return errorReply(Status::NotFound, QStringLiteral("PLAN_NOT_FOUND"),
                                           QStringLiteral("El plan no existe."));
                     // The origin makes the address absolute, so it can be opened outside the
                     // client. Its path must keep matching the two /checkout/<arg> routes below.
                     return dataReply(QJsonObject{{"checkout_url", state.origin + "/checkout/" + *session},
                                                  {"session_id", *session}});
                 });

    // The hosted checkout page, served by this server: one button pays.
    server.route("/checkout/<arg>", QHttpServerRequest::Method::Get, [&state](const QString& sessionId) {
        const auto checkout = state.subscriptions.checkout(sessionId);
        if (!checkout)
            return page(QStringLiteral("Pago no encontrado"), QStringLiteral("<p>Esta sesión de pago no existe.</p>"));
        // Dereferenced without a test: a session exists only for a plan that openCheckout()
        // accepted, so plans must not disappear while sessions refer to them.
        const QString plan = state.subscriptions.plan(checkout->planId)->value("name").toString();
        // Reloading the page after payment shows the result instead of a second pay button.
        if (checkout->paid)
            return page(QStringLiteral("Pago completado"),
                        QStringLiteral("<p>Plan %1 activado. Vuelve a LumoraVPN.</p>").arg(plan.toHtmlEscaped()));
        // The form posts to the path it was loaded from; only the HTTP method separates showing
        // the page from paying. The session id comes from the request path, hence the escaping
        // inside the attribute.
        return page(QStringLiteral("Pago de demostración"),
                    QStringLiteral("<p>Plan %1, mensual. No se cobra nada: es el servidor de demostración.</p>"
                                   "<form method=\"post\" action=\"/checkout/%2\"><button>Pagar</button></form>")
                        .arg(plan.toHtmlEscaped(), sessionId.toHtmlEscaped()));
    });

    server.route("/checkout/<arg>", QHttpServerRequest::Method::Post, [&state](const QString& sessionId) {
        // A false result is shown as an unknown session, with the same page as the GET route.
        if (!state.subscriptions.completeCheckout(sessionId))
            return page(QStringLiteral("Pago no encontrado"), QStringLiteral("<p>Esta sesión de pago no existe.</p>"));
        return page(QStringLiteral("Pago completado"), QStringLiteral("<p>Plan activado. Vuelve a LumoraVPN.</p>"));
    });

    server.route("/v1/vouchers/redeem", QHttpServerRequest::Method::Post, [&state](const QHttpServerRequest& request) {
        const auto user = bearerUser(request, state.tokens);
        if (!user)
            return unauthorizedReply();
        const auto body = jsonBody(request);
        const QString code = body ? body->value("code").toString() : QString();
        // The format is judged before the lookup, so a malformed code gets 400 and a well-formed
        // but unknown one 404. An unreadable body leaves the code empty and goes through this same
        // test.
        if (!DemoVouchers::isWellFormed(code))
            return errorReply(Status::BadRequest, QStringLiteral("INVALID_VOUCHER_FORMAT"),
                              QStringLiteral("El código no tiene el formato VORER-XXXX-XXXX-XXXX."));
        DemoVoucher voucher;
        // check() also fills in the voucher, whose plan and duration are needed after the switch.
        // Only the usable case gets that far.
        switch (state.vouchers.check(code, &voucher)) {
        case DemoVouchers::Check::unknown:
            return errorReply(Status::NotFound, QStringLiteral("VOUCHER_NOT_FOUND"),
                              QStringLiteral("Código no válido."));
        case DemoVouchers::Check::alreadyUsed:
            return errorReply(Status::Conflict, QStringLiteral("VOUCHER_ALREADY_USED"),
                              QStringLiteral("Este código ya fue canjeado."));
        case DemoVouchers::Check::expired:
            return errorReply(Status::Gone, QStringLiteral("VOUCHER_EXPIRED"), QStringLiteral("Este código expiró."));
        case DemoVouchers::Check::usable:
            break;
        }
        // Both changes wait until every refusal has returned, so a rejected code neither gets
        // redeemed nor activates a plan.
        state.vouchers.redeem(code, *user);
        const QDateTime until = state.subscriptions.activate(*user, voucher.planId, voucher.durationDays,
                                                             QStringLiteral("voucher"));
        // The client gets the end as a plain date such as 2026-12-31; the time of day in until is
        // dropped.
        return dataReply(QJsonObject{{"redeemed", true},
                                     {"plan_name", state.subscriptions.plan(voucher.planId)->value("name")},
                                     {"duration_days", voucher.durationDays},
                                     {"active_until", until.date().toString(Qt::ISODate)}});
    });

    server.route("/v1/manual-payments/status", QHttpServerRequest::Method::Get,
                 [&state](const QHttpServerRequest& request) {
                     const auto user = bearerUser(request, state.tokens);
                     if (!user)
                         return unauthorizedReply();
                     // Having made no request yet is reported as 404, not as an empty status.
                     const auto status = state.manualPayments.statusJson(*user);
                     if (!status)
                         return errorReply(Status::NotFound, QStringLiteral("PAYMENT_NOT_FOUND"),
                                           QStringLiteral("No tienes solicitudes de pago."));
                     return dataReply(*status);
                 });

    server.route("/v1/manual-payments/request", QHttpServerRequest::Method::Post,
                 [&state](const QHttpServerRequest& request) {
                     const auto user = bearerUser(request, state.tokens);
                     if (!user)
                         return unauthorizedReply();
                     const auto body = jsonBody(request);
                     const QString planId = body ? body->value("plan_id").toString() : QString();
                     const QString cycle = body ? body->value("billing_cycle").toString() : QString();
                     const QString method = body ? body->value("preferred_method").toString() : QString();
                     // Cycle and method are checked before the plan, so a request with a bad
                     // method and an unknown plan gets the invalid request reply, not
                     // PLAN_NOT_FOUND. Fields missing from the body arrive here as empty strings.
                     if (!DemoManualPayments::isBillingCycle(cycle) || !DemoManualPayments::isMethod(method))
                         return invalidRequestReply();
                     const auto plan = state.subscriptions.planForRequest(planId);
                     if (!plan)
                         return errorReply(Status::NotFound, QStringLiteral("PLAN_NOT_FOUND"),
                                           QStringLiteral("El plan no existe."));
                     // The payment request receives the plan's name and price as values, so it
                     // needs no plan lookup of its own.
                     return dataReply(state.manualPayments.request(*user, plan->value("name").toString(),
                                                                   plan->value("price_monthly").toDouble(), method));
                 });
}

} // namespace lumora::dev
