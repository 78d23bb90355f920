/*
 * Keeps the latest manual payment request of each account and produces the payment instructions
 * for a new one. Requests are stored as ready JSON, so a status query just returns what was
 * stored. The two name checks are meant for the caller to run first, as creating a request
 * validates nothing. Nothing in this code moves a request on from its first status.
 */
#include "demo_manual_payments.h"
#include "json_replies.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

namespace lumora::dev {

namespace {
QJsonObject event(const QString& what, const QDateTime& at)
{
    return {{"event", what}, {"at", timestamp(at)}};
}
} // namespace

DemoManualPayments::DemoManualPayments()
{
    // Dates are set relative to the start of the server, all from one reading of the clock, so the
    // seeded requests keep their ages on any day.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The demo user's request waits for its payment, the seller's is being checked (status in
    // capitals), the administrator's was verified; the two-factor user never asked.
    _latest.insert("usr-demo", {{"request_id", "mp-demo-1"},
                                {"status", "pending"},
                                {"plan_name", "Básico"},
                                {"amount", 10},
                                {"submitted_at", timestamp(now.addDays(-1))},
                                {"timeline", QJsonArray{event("Solicitud creada", now.addDays(-1))}}});
    _latest.insert("usr-seller", {{"request_id", "mp-seller-1"},
                                  {"status", "IN_REVIEW"},
                                  {"plan_name", "Básico"},
                                  {"amount", 4.99},
                                  {"submitted_at", timestamp(now.addDays(-3))},
                                  {"timeline", QJsonArray{event("Solicitud creada", now.addDays(-3)),
                                                          event("Comprobante recibido", now.addDays(-2))}}});
    // This record has no timeline, so readers must cope with the field being absent.
    _latest.insert("usr-admin", {{"request_id", "mp-admin-1"},
                                 {"status", "verified"},
                                 {"plan_name", "Familia"},
                                 {"amount", 14},
                                 {"submitted_at", timestamp(now.addDays(-40))}});
}

// The match is exact, including case: "Cash" is accepted, "cash" is not.
bool DemoManualPayments::isMethod(const QString& method)
{
    static const QStringList methods{"BankTransfer", "CryptoManual", "Cash", "Check", "Other"};
    return methods.contains(method);
}

bool DemoManualPayments::isBillingCycle(const QString& cycle)
{
    static const QStringList cycles{"Monthly", "Yearly", "Biennial"};
    return cycles.contains(cycle);
}

// No value means the account never asked, which differs from any status. The status text is passed
// on in its stored spelling, capitals included.
std::optional<QJsonObject> DemoManualPayments::statusJson(const QString& accountId) const
{
    const auto it = _latest.constFind(accountId);
    if (it == _latest.constEnd())
        return std::nullopt;
    return *it;
}

QJsonObject DemoManualPayments::request(const QString& accountId, const QString& planName, double amount,
                                        const QString& method)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The counter goes up before use, so each request gets a new number. The seeded ids have a
    // word in the middle and cannot collide with these.
    const QString requestId = QStringLiteral("mp-%1").arg(++_sequence);
    // The upper bound is exclusive, giving 100000 to 999999, so the reference always has six
    // digits.
    const QString reference =
        QStringLiteral("LUM-%1").arg(QRandomGenerator::global()->bounded(100000, 1000000));

    QJsonObject instructions{{"amount", amount}, {"currency", "USD"}, {"reference", reference}};
    // Cash, Check and Other add nothing, so their instructions hold just the amount, currency and
    // reference.
    if (method == QLatin1String("BankTransfer")) {
        instructions.insert("bank_name", "Banco Demo (Zelle)");
        instructions.insert("account_number", "pagos@lumoravpn.com");
        instructions.insert("routing_number", "021000021");
    } else if (method == QLatin1String("CryptoManual")) {
        instructions.insert("account_number", "USDT TRC20 TQdemo7w1LumoraVpn0000000000");
    }

    // Replaces any earlier request of the account, whatever its status. The reference and the
    // instructions are not stored, so a later status query cannot return them.
    _latest.insert(accountId, {{"request_id", requestId},
                               {"status", "pending"},
                               {"plan_name", planName},
                               {"amount", amount},
                               {"submitted_at", timestamp(now)},
                               {"timeline", QJsonArray{event("Solicitud creada", now)}}});
    // The expiry is three days after the stored submission time, as both use the same clock
    // reading. It is only announced here, not kept with the request.
    return {{"request_id", requestId},
            {"status", "pending"},
            {"reference_code", reference},
            {"payment_instructions", instructions},
            {"expires_at", timestamp(now.addDays(3))}};
}

} // namespace lumora::dev
