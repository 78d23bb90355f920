/*
 * Converts the answer to a payment request between JSON and the struct, and gives it a text form
 * and a hash. In each of these the nested instructions are handled by PaymentInstructions' own
 * functions.
 */
#include "features/manual_payment/data/payment_request_response.h"

#include <QHashFunctions>

namespace lumora {

PaymentRequestResponse PaymentRequestResponse::fromJson(const Json& json)
{
    // All five keys are required. An error inside "payment_instructions" is not caught here, so it
    // fails the whole response instead of leaving the instructions half filled.
    return PaymentRequestResponse{
        .requestId = json::requireString(json, "request_id"),
        .status = json::requireString(json, "status"),
        .referenceCode = json::requireString(json, "reference_code"),
        .paymentInstructions = PaymentInstructions::fromJson(json::requireObject(json, "payment_instructions")),
        .expiresAt = json::requireString(json, "expires_at"),
    };
}

OrderedJson PaymentRequestResponse::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["request_id"] = requestId.toStdString();
    out["status"] = status.toStdString();
    out["reference_code"] = referenceCode.toStdString();
    out["payment_instructions"] = paymentInstructions.toJson();
    out["expires_at"] = expiresAt.toStdString();
    return out;
}

QString PaymentRequestResponse::toString() const
{
    return QStringLiteral("PaymentRequestResponse(requestId: %1, status: %2, referenceCode: %3, "
                          "paymentInstructions: %4, expiresAt: %5)")
        .arg(requestId, status, referenceCode, paymentInstructions.toString(), expiresAt);
}

size_t qHash(const PaymentRequestResponse& r, size_t seed)
{
    // The instructions are first hashed to one number with the default seed; the caller's seed
    // enters when the fields are combined.
    return qHashMulti(seed, r.requestId, r.status, r.referenceCode, qHash(r.paymentInstructions), r.expiresAt);
}

} // namespace lumora
