#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace lumora::dev {

struct DemoVoucher {
    QString code;
    QString planId;
    int durationDays = 30;
    QDateTime expires;
    QString redeemedBy; // empty while unused
};

// Prepaid codes shaped "VORER-XXXX-XXXX-XXXX"; each can be redeemed once.
class DemoVouchers {
public:
    DemoVouchers();

    static bool isWellFormed(const QString& code);

    enum class Check { usable, unknown, alreadyUsed, expired };
    // Looks the code up in upper case; on `usable` fills `voucher`.
    Check check(const QString& code, DemoVoucher* voucher) const;
    // Spends a usable code.
    void redeem(const QString& code, const QString& accountId);

private:
    QList<DemoVoucher> _vouchers;
};

} // namespace lumora::dev
