#pragma once

#include <QCoreApplication>
#include <QString>

namespace lumora {

// The meaning of a manual payment request's status, whatever its spelling.
class PaymentStatus {
    Q_DECLARE_TR_FUNCTIONS(PaymentStatus)
public:
    PaymentStatus() = delete;

    // Lower-cased with every "_" removed: "IN_REVIEW", "in_review" and "inreview" are one value.
    static QString normalized(const QString& status);
    // "Pending", "In review", "Verified", "Rejected", or the status exactly as received.
    static QString label(const QString& status);
    // Pending and in-review requests are shown when the screen opens.
    static bool isUnderWay(const QString& status);
};

} // namespace lumora
