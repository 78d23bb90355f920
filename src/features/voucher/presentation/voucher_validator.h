#pragma once

#include <QCoreApplication>
#include <QString>

namespace lumora {

// The rule of the voucher code field, checked on submit only.
class VoucherValidator {
    Q_DECLARE_TR_FUNCTIONS(VoucherValidator)
public:
    static constexpr int minCharacters = 8;

    VoucherValidator() = delete;
    // Empty when valid: 8 or more characters once every "-" is removed.
    static QString validate(const QString& code);
};

} // namespace lumora
