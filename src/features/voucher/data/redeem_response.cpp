/*
 * Converts a redemption answer from and to JSON, and gives it a text form and a hash; all four
 * keys must be present to decode.
 */
#include "features/voucher/data/redeem_response.h"

#include <QHashFunctions>

namespace lumora {

RedeemResponse RedeemResponse::fromJson(const Json& json)
{
    return RedeemResponse{
        .redeemed = json::requireBool(json, "redeemed"),
        .planName = json::requireString(json, "plan_name"),
        .durationDays = json::requireTruncatedInt(json, "duration_days"),
        .activeUntil = json::requireString(json, "active_until"),
    };
}

OrderedJson RedeemResponse::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["redeemed"] = redeemed;
    out["plan_name"] = planName.toStdString();
    out["duration_days"] = durationDays;
    out["active_until"] = activeUntil.toStdString();
    return out;
}

QString RedeemResponse::toString() const
{
    // One arg call with all four strings fills the places in a single pass, so a plan name
    // containing "%3" is left intact.
    return QStringLiteral("RedeemResponse(redeemed: %1, planName: %2, durationDays: %3, activeUntil: %4)")
        .arg(redeemed ? QStringLiteral("true") : QStringLiteral("false"), planName, QString::number(durationDays),
             activeUntil);
}

size_t qHash(const RedeemResponse& r, size_t seed)
{
    // Covers the same fields as operator==, so equal responses hash alike.
    return qHashMulti(seed, r.redeemed, r.planName, r.durationDays, r.activeUntil);
}

} // namespace lumora
