#pragma once

#include "core/utils/json_reader.h"

#include <QString>

namespace lumora {

// One step of a manual payment request's history.
struct PaymentTimelineEvent {
    QString event;
    QString at; // as sent

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static PaymentTimelineEvent fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const PaymentTimelineEvent&) const = default;
};

size_t qHash(const PaymentTimelineEvent& event, size_t seed = 0);

} // namespace lumora
