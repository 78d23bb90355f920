/*
 * Converts a subscription, with its plan nested inside, between the backend's JSON and a typed
 * record. The decoding, encoding, text and hash each call the PlanDto counterpart for the nested
 * part, so a plan that cannot be decoded fails the whole subscription. The status and the period's
 * dates stay the texts that were received; nothing here parses them.
 */
#include "features/subscription/data/subscription_dto.h"

#include "core/utils/record_text.h"

namespace lumora {

SubscriptionDto SubscriptionDto::fromJson(const Json& json)
{
    // A missing cancel flag reads as false, while a missing payment source stays absent and can be
    // told from an empty one.
    return SubscriptionDto{
        .id = json::requireString(json, "id"),
        .plan = PlanDto::fromJson(json::requireObject(json, "plan")),
        .status = json::requireString(json, "status"),
        .billingCycle = json::requireString(json, "billing_cycle"),
        .currentPeriodStart = json::requireString(json, "current_period_start"),
        .currentPeriodEnd = json::requireString(json, "current_period_end"),
        .cancelAtPeriodEnd = json::optionalBool(json, "cancel_at_period_end").value_or(false),
        .paymentSource = json::optionalString(json, "payment_source"),
    };
}

OrderedJson SubscriptionDto::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["id"] = id.toStdString();
    out["plan"] = plan.toJson();
    out["status"] = status.toStdString();
    out["billing_cycle"] = billingCycle.toStdString();
    out["current_period_start"] = currentPeriodStart.toStdString();
    out["current_period_end"] = currentPeriodEnd.toStdString();
    out["cancel_at_period_end"] = cancelAtPeriodEnd;
    out["payment_source"] = recordText::jsonValue(paymentSource);
    return out;
}

QString SubscriptionDto::toString() const
{
    using recordText::text;
    // The plan's text goes in with the same arg() call as the rest, so a percent sign inside it is
    // not replaced again.
    return QStringLiteral("SubscriptionDto(id: %1, plan: %2, status: %3, billingCycle: %4, currentPeriodStart: %5, "
                          "currentPeriodEnd: %6, cancelAtPeriodEnd: %7, paymentSource: %8)")
        .arg(id, plan.toString(), status, billingCycle, currentPeriodStart, currentPeriodEnd, text(cancelAtPeriodEnd),
             text(paymentSource));
}

size_t qHash(const SubscriptionDto& s, size_t seed)
{
    // An absent payment source hashes like an empty text; the two still compare unequal.
    return qHashMulti(seed, s.id, qHash(s.plan), s.status, s.billingCycle, s.currentPeriodStart, s.currentPeriodEnd,
                      s.cancelAtPeriodEnd, s.paymentSource.value_or(QString()));
}

} // namespace lumora
