/*
 * Derives the next state from the current one. An empty tempToken in the patch means keep, so only
 * a freshly built AuthState drops it.
 */
#include "features/auth/presentation/auth_state.h"

namespace lumora {

AuthState AuthState::copyWith(Patch patch) const
{
    return AuthState{
        .status = patch.status,
        .user = user,
        .error = std::move(patch.error),
        .requires2fa = patch.requires2fa.value_or(requires2fa),
        .tempToken = patch.tempToken ? std::move(patch.tempToken) : tempToken,
    };
}

} // namespace lumora
