/*
 * Converts a payment status between JSON and the struct, and gives it a text form and a hash.
 * Request id and status are required, while plan, amount, submission time and timeline may be
 * missing. Timeline entries are read, written and printed by PaymentTimelineEvent, in the order
 * received.
 */
#include "features/manual_payment/data/payment_status_response.h"

#include "core/utils/record_text.h"

#include <QStringList>

namespace lumora {

PaymentStatusResponse PaymentStatusResponse::fromJson(const Json& json)
{
    QList<PaymentTimelineEvent> timeline;
    // An absent or null timeline is read as an empty list; another type, such as a string, is an
    // error. One bad entry fails the whole response, so a shortened history is not passed off as
    // complete.
    if (const auto it = json.find("timeline"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw JsonDecodeError("\"timeline\": expected a list");
        for (const Json& item : *it) {
            if (!item.is_object())
                throw JsonDecodeError("\"timeline\": expected objects");
            timeline.append(PaymentTimelineEvent::fromJson(item));
        }
    }
    return PaymentStatusResponse{
        .requestId = json::requireString(json, "request_id"),
        .status = json::requireString(json, "status"),
        .planName = json::optionalString(json, "plan_name"),
        .amount = json::optionalDouble(json, "amount"),
        .submittedAt = json::optionalString(json, "submitted_at"),
        .timeline = std::move(timeline),
    };
}

OrderedJson PaymentStatusResponse::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["request_id"] = requestId.toStdString();
    out["status"] = status.toStdString();
    out["plan_name"] = recordText::jsonValue(planName);
    out["amount"] = recordText::jsonValue(amount);
    out["submitted_at"] = recordText::jsonValue(submittedAt);
    // An empty timeline is written as [], even if it was absent or null when read; reading that
    // back gives an equal value.
    OrderedJson events = OrderedJson::array();
    for (const PaymentTimelineEvent& event : timeline)
        events.push_back(event.toJson());
    out["timeline"] = std::move(events);
    return out;
}

QString PaymentStatusResponse::toString() const
{
    using recordText::text;
    QStringList events;
    for (const PaymentTimelineEvent& event : timeline)
        events << event.toString();
    return QStringLiteral("PaymentStatusResponse(requestId: %1, status: %2, planName: %3, amount: %4, submittedAt: %5, "
                          "timeline: [%6])")
        .arg(requestId, status, text(planName), text(amount), text(submittedAt), events.join(QStringLiteral(", ")));
}

size_t qHash(const PaymentStatusResponse& s, size_t seed)
{
    // -1 stands in for a missing amount in the hash only. A real amount of -1 would collide with
    // it, and operator== still tells the two apart.
    return qHashMulti(seed, s.requestId, s.status, s.planName.value_or(QString()), s.amount.value_or(-1),
                      s.submittedAt.value_or(QString()), qHashRange(s.timeline.begin(), s.timeline.end()));
}

} // namespace lumora
