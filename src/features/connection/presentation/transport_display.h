#pragma once

#include "features/connection/data/connection_profile.h"

#include <QColor>
#include <QString>

namespace lumora {

// How a transport profile is named and coloured wherever the screens show it.
struct TransportDisplay {
    QString shortName;
    QString fullName;
    QColor color;

    // Xray first, then TLS, then AmneziaWG, else plain WireGuard.
    static TransportDisplay resolve(const ConnectionProfile& profile);
    static QString fullNameFor(const ConnectionProfile& profile) { return resolve(profile).fullName; }
    static QColor colorFor(const ConnectionProfile& profile) { return resolve(profile).color; }
    // Green below 50 ms, amber below 150 ms, red from there.
    static QColor latencyColor(int latencyMs);

    bool operator==(const TransportDisplay&) const = default;
};

} // namespace lumora
