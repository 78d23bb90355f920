#pragma once

#include "core/utils/app_error.h"
#include "features/auth/data/user_dto.h"
#include "features/auth/presentation/auth_status.h"

#include <QMetaType>

#include <optional>

namespace lumora {

// The observable sign-in state held by AuthNotifier.
struct AuthState {
    AuthStatus status = AuthStatus::initial;
    std::optional<UserDto> user;
    std::optional<AppError> error;
    bool requires2fa = false;
    std::optional<QString> tempToken;

    struct Patch {
        AuthStatus status; // always given: every copy names its status
        std::optional<AppError> error;
        std::optional<bool> requires2fa;
        std::optional<QString> tempToken;
    };

    // Keeps the user; the error is the patch's (so a copy without one clears it); requires2fa and
    // tempToken keep their values unless the patch gives new ones.
    AuthState copyWith(Patch patch) const;

    bool operator==(const AuthState&) const = default;
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::AuthState)
