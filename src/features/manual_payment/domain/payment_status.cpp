/*
 * Interprets a request's status text after folding its spelling, for display and for deciding
 * whether the request is still open.
 */
#include "features/manual_payment/domain/payment_status.h"

namespace lumora {

QString PaymentStatus::normalized(const QString& status)
{
    return status.toLower().remove(u'_');
}

QString PaymentStatus::label(const QString& status)
{
    const QString value = normalized(status);
    if (value == QLatin1String("pending"))
        return tr("Pending");
    if (value == QLatin1String("inreview"))
        return tr("In review");
    if (value == QLatin1String("verified"))
        return tr("Verified");
    if (value == QLatin1String("rejected"))
        return tr("Rejected");
    // An unknown status is returned unfolded, so "ON_HOLD" keeps its capitals and underscore.
    return status;
}

bool PaymentStatus::isUnderWay(const QString& status)
{
    // Verified, rejected and unknown statuses all count as not under way.
    const QString value = normalized(status);
    return value == QLatin1String("pending") || value == QLatin1String("inreview");
}

} // namespace lumora
