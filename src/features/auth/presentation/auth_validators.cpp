/*
 * Checks form input and returns the message to show, or an empty string when the input is
 * accepted.
 */
#include "features/auth/presentation/auth_validators.h"

#include <QRegularExpression>

namespace lumora {

QString AuthValidators::email(const QString& text, bool trimmed)
{
    // \w is ASCII here; the "-" inside the first class is a literal.
    static const QRegularExpression pattern(QStringLiteral("^[\\w\\-.]+@([\\w\\-]+\\.)+[\\w\\-]{2,4}$"));
    const QString value = trimmed ? text.trimmed() : text;
    if (value.isEmpty())
        return tr("Enter your email");
    if (!pattern.match(value).hasMatch())
        return tr("Invalid email");
    return {};
}

QString AuthValidators::recoveryEmail(const QString& text)
{
    // Only emptiness is tested here, not the address format.
    return text.isEmpty() ? tr("Enter your email") : QString();
}

QString AuthValidators::signInPassword(const QString& text)
{
    return text.isEmpty() ? tr("Enter your password") : QString();
}

QString AuthValidators::newPassword(const QString& text)
{
    if (text.isEmpty())
        return tr("Enter a password");
    // Counts UTF-16 units: seven are refused, eight pass.
    if (text.size() < 8)
        return tr("Minimum 8 characters");
    return {};
}

QString AuthValidators::confirmation(const QString& confirmation, const QString& password)
{
    // Two empty fields match, so emptiness is left to newPassword.
    return confirmation != password ? tr("Passwords don't match") : QString();
}

QString AuthValidators::twoFactorCode(const QString& code)
{
    return code.size() != 6 ? tr("Enter the 6 digits") : QString();
}

} // namespace lumora
