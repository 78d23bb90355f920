/*
 * Compares the normalised text as a whole, so " Admin " gives admin while "administrator" falls
 * through to user.
 */
#include "features/auth/domain/user_role.h"

namespace lumora {

UserRole userRoleFromString(const std::optional<QString>& text)
{
    const QString normalised = text.value_or(QString()).trimmed().toLower();
    if (normalised == QLatin1String("admin"))
        return UserRole::admin;
    if (normalised == QLatin1String("seller"))
        return UserRole::seller;
    return UserRole::user;
}

} // namespace lumora
