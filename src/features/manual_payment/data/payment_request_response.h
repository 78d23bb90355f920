#pragma once

#include "features/manual_payment/data/payment_instructions.h"

namespace lumora {

// The backend's answer to a manual payment request.
struct PaymentRequestResponse {
    QString requestId; // carried, not shown
    QString status;    // carried, not shown
    QString referenceCode;
    PaymentInstructions paymentInstructions;
    QString expiresAt; // shown as received

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static PaymentRequestResponse fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const PaymentRequestResponse&) const = default;
};

size_t qHash(const PaymentRequestResponse& response, size_t seed = 0);

} // namespace lumora
