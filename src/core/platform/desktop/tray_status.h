#pragma once

#include "features/connection/domain/connection_state.h"

#include <QString>

namespace lumora {

// What the tray says about a connection state, and whether the connect/disconnect entry waits.
struct TrayStatus {
    QString label;
    bool busy = false;

    static TrayStatus of(const ConnectionState& state);
    // The server's name, else its country, else "VPN".
    static QString serverOf(const ConnectionState& state);

    bool operator==(const TrayStatus&) const = default;
};

} // namespace lumora
