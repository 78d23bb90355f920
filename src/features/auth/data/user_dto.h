#pragma once

#include "core/utils/json_reader.h"
#include "features/auth/domain/user_role.h"

#include <QString>

namespace lumora {

// The signed-in user as the backend describes it.
struct UserDto {
    QString id;
    QString email;
    QString role;
    bool twoFactorEnabled = false;
    bool emailVerified = false;

    // Throws JsonDecodeError when a required key is missing or mistyped.
    static UserDto fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;
    UserRole userRole() const { return userRoleFromString(role); }

    bool operator==(const UserDto&) const = default;
};

} // namespace lumora
