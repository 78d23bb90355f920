/*
 * Seeds a list of prepaid codes and looks them up by their trimmed, upper-case form. check()
 * reports whether a code can be spent and copies out its record, while redeem() records the
 * account. A caller has to check first, since redeem() tests neither expiry nor earlier use.
 */
#include "demo_vouchers.h"

#include <QRegularExpression>

namespace lumora::dev {

DemoVouchers::DemoVouchers()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Demo codes of the local test server only; the README lists them.
    _vouchers = {
        {"VORER-7K2M-9QXP-4TZA", "plan-recarga-36", 30, now.addYears(1), {}},
        {"VORER-3HDF-8WNC-6YBE", "plan-recarga-36", 30, now.addYears(1), {}},
        {"VORER-5RLV-2GJT-7MQS", "plan-basic", 90, now.addYears(1), {}},
        {"VORER-9PXC-4BKD-1NHW", "plan-familia", 365, now.addYears(1), {}},
        {"VORER-USED-0000-0001", "plan-basic", 30, now.addYears(1), "usr-seller"},
        {"VORER-OLD0-2020-0001", "plan-basic", 30, now.addDays(-30), {}},
    };
}

bool DemoVouchers::isWellFormed(const QString& code)
{
    static const QRegularExpression shape(QStringLiteral("^VORER-[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{4}$"));
    return shape.match(code.trimmed().toUpper()).hasMatch();
}

DemoVouchers::Check DemoVouchers::check(const QString& code, DemoVoucher* voucher) const
{
    const QString wanted = code.trimmed().toUpper();
    for (const DemoVoucher& candidate : _vouchers) {
        if (candidate.code != wanted)
            continue;
        // Use is tested before expiry, so a code both spent and out of date answers alreadyUsed.
        // The out parameter is left untouched unless the result is usable.
        if (!candidate.redeemedBy.isEmpty())
            return Check::alreadyUsed;
        if (candidate.expires < QDateTime::currentDateTimeUtc())
            return Check::expired;
        *voucher = candidate;
        return Check::usable;
    }
    return Check::unknown;
}

void DemoVouchers::redeem(const QString& code, const QString& accountId)
{
    // An unknown code changes nothing and raises no error.
    const QString wanted = code.trimmed().toUpper();
    for (DemoVoucher& candidate : _vouchers) {
        if (candidate.code == wanted)
            candidate.redeemedBy = accountId;
    }
}

} // namespace lumora::dev
