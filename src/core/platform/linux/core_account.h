#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

namespace lumora {

// The unprivileged account the VLESS core runs under, of its own: the firewall lets out the
// traffic of this uid and no other, so it must never be shared with another program.
struct CoreAccount {
    static constexpr const char* name = "lumoravpn-core";

    uid_t uid = 0;
    gid_t gid = 0;

    // The account, created as a system account with no login and no home when it is missing.
    // Synchronous: the service does it once as it starts.
    static std::optional<CoreAccount> ensure();
    static std::optional<CoreAccount> lookup();
};

} // namespace lumora
