#pragma once

#include "features/auth/data/user_dto.h"

namespace lumora {

// Answer of sign-in, two-factor verification and token refresh.
struct AuthResponse {
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    qint64 expiresIn = 0; // seconds
    UserDto user;

    // Throws JsonDecodeError when a required key is missing or mistyped.
    static AuthResponse fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const AuthResponse&) const = default;
};

} // namespace lumora
