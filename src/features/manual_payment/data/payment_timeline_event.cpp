/*
 * Converts one timeline entry between JSON and the struct, and gives it a text form and a hash;
 * both strings are required.
 */
#include "features/manual_payment/data/payment_timeline_event.h"

#include <QHashFunctions>

namespace lumora {

PaymentTimelineEvent PaymentTimelineEvent::fromJson(const Json& json)
{
    return PaymentTimelineEvent{
        .event = json::requireString(json, "event"),
        .at = json::requireString(json, "at"),
    };
}

OrderedJson PaymentTimelineEvent::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["event"] = event.toStdString();
    out["at"] = at.toStdString();
    return out;
}

QString PaymentTimelineEvent::toString() const
{
    // Both values are filled in by one arg call, so a "%2" inside the event text is not taken for
    // a placeholder.
    return QStringLiteral("PaymentTimelineEvent(event: %1, at: %2)").arg(event, at);
}

size_t qHash(const PaymentTimelineEvent& e, size_t seed)
{
    return qHashMulti(seed, e.event, e.at);
}

} // namespace lumora
