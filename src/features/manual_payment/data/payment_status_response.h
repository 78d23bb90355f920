#pragma once

#include "features/manual_payment/data/payment_timeline_event.h"

#include <QList>

#include <optional>

namespace lumora {

// The user's latest manual payment request.
struct PaymentStatusResponse {
    QString requestId;
    QString status; // see PaymentStatus for its meaning
    std::optional<QString> planName;
    std::optional<double> amount;
    std::optional<QString> submittedAt;
    QList<PaymentTimelineEvent> timeline;

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static PaymentStatusResponse fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const PaymentStatusResponse&) const = default;
};

size_t qHash(const PaymentStatusResponse& status, size_t seed = 0);

} // namespace lumora
