/*
 * Converts the checkout reply between JSON and a value type; toJson writes the same two keys that
 * fromJson requires, and the hash covers both fields that equality compares.
 */
#include "features/subscription/data/checkout_response.h"

#include <QHashFunctions>

namespace lumora {

CheckoutResponse CheckoutResponse::fromJson(const Json& json)
{
    return CheckoutResponse{
        .checkoutUrl = json::requireString(json, "checkout_url"),
        .sessionId = json::requireString(json, "session_id"),
    };
}

OrderedJson CheckoutResponse::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["checkout_url"] = checkoutUrl.toStdString();
    out["session_id"] = sessionId.toStdString();
    return out;
}

QString CheckoutResponse::toString() const
{
    // One arg() call fills both places in a single pass, so a percent escape such as "%20" in the
    // URL is not taken for a placeholder.
    return QStringLiteral("CheckoutResponse(checkoutUrl: %1, sessionId: %2)").arg(checkoutUrl, sessionId);
}

size_t qHash(const CheckoutResponse& c, size_t seed)
{
    return qHashMulti(seed, c.checkoutUrl, c.sessionId);
}

} // namespace lumora
