#pragma once

#include <QCoreApplication>
#include <QString>

namespace lumora {

// The field rules of the sign-in screens. Each answers the message to show, or "" when the text
// passes. Fields are checked when their form is submitted, not while typing.
class AuthValidators {
    Q_DECLARE_TR_FUNCTIONS(AuthValidators)
public:
    // Sign-in trims the address before testing it; registration tests it as typed.
    static QString email(const QString& text, bool trimmed);
    static QString recoveryEmail(const QString& text);
    static QString signInPassword(const QString& text);
    static QString newPassword(const QString& text);
    static QString confirmation(const QString& confirmation, const QString& password);
    static QString twoFactorCode(const QString& code);
};

} // namespace lumora
