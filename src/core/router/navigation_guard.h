#pragma once

#include "features/auth/domain/user_role.h"

#include <QString>

#include <functional>
#include <optional>

namespace lumora {

// Decides, before every navigation, where a location really leads. The authenticated flag is read
// anew on each call; the role is the one the router was built with.
class NavigationGuard {
public:
    NavigationGuard(std::function<bool()> isAuthenticated, UserRole role);

    // The location to go to instead, or none to navigate as asked. Prefix tests on the path text:
    // "/authorize" counts as an "/auth" location and "/redeemed" as a "/redeem" one.
    std::optional<QString> redirect(const QString& location) const;

    static bool allowsManagement(UserRole role) { return role == UserRole::seller || role == UserRole::admin; }

private:
    std::function<bool()> _isAuthenticated;
    UserRole _role;
};

} // namespace lumora
