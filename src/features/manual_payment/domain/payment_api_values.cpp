/*
 * Maps loosely spelled billing cycles and payment methods to the API's fixed names. Input is
 * folded first, so the comparisons must use lower-case words without "_".
 */
#include "features/manual_payment/domain/payment_api_values.h"

namespace lumora {

namespace {
QString folded(const QString& value)
{
    // "Bank_Transfer" and "bankTransfer" both become "banktransfer"; spaces and hyphens stay, so
    // "bank-transfer" ends up as "Other".
    return value.toLower().remove(u'_');
}
} // namespace

QString billingCycleApiValue(const QString& billingCycle)
{
    const QString cycle = folded(billingCycle);
    if (cycle == QLatin1String("yearly") || cycle == QLatin1String("annual"))
        return QStringLiteral("Yearly");
    if (cycle == QLatin1String("biennial"))
        return QStringLiteral("Biennial");
    // Unknown and empty cycles fall back to monthly instead of failing.
    return QStringLiteral("Monthly");
}

QString methodApiValue(const QString& method)
{
    const QString value = folded(method);
    if (value == QLatin1String("banktransfer"))
        return QStringLiteral("BankTransfer");
    if (value == QLatin1String("cash"))
        return QStringLiteral("Cash");
    if (value == QLatin1String("cryptomanual") || value == QLatin1String("crypto"))
        return QStringLiteral("CryptoManual");
    if (value == QLatin1String("check"))
        return QStringLiteral("Check");
    return QStringLiteral("Other");
}

} // namespace lumora
