/*
 * Answers a location with a replacement or none, testing sign-in first and the role last, so a
 * signed-out visitor to "/manage" goes to the login page whatever the role.
 */
#include "core/router/navigation_guard.h"

#include "core/router/route_table.h"

namespace lumora {

NavigationGuard::NavigationGuard(std::function<bool()> isAuthenticated, UserRole role)
    : _isAuthenticated(std::move(isAuthenticated)), _role(role)
{
}

std::optional<QString> NavigationGuard::redirect(const QString& location) const
{
    const bool signedIn = _isAuthenticated();
    const QString path = RouteTable::pathOf(location);
    const bool authPath = path.startsWith(QLatin1String("/auth"));
    if (!signedIn && !authPath && !path.startsWith(QLatin1String("/redeem")))
        return QStringLiteral("/auth/login");
    // Once signed in, "/" passes all three tests, which ends the redirect chain.
    if (signedIn && authPath)
        return QStringLiteral("/");
    if (path.startsWith(QLatin1String("/manage")) && !allowsManagement(_role))
        return QStringLiteral("/");
    return std::nullopt;
}

} // namespace lumora
