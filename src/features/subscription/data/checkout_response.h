#pragma once

#include "core/utils/json_reader.h"

#include <QString>

namespace lumora {

// The hosted payment page the backend opened for a plan.
struct CheckoutResponse {
    QString checkoutUrl;
    QString sessionId; // carried, not used

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static CheckoutResponse fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const CheckoutResponse&) const = default;
};

size_t qHash(const CheckoutResponse& checkout, size_t seed = 0);

} // namespace lumora
