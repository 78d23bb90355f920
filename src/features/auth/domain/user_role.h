#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace lumora {

// The account role; decides whether the management branch is shown.
enum class UserRole { user, seller, admin };

// Trimmed and lower-cased; anything but "admin" or "seller" (absent included) is a plain user.
UserRole userRoleFromString(const std::optional<QString>& text);

} // namespace lumora

Q_DECLARE_METATYPE(lumora::UserRole)
