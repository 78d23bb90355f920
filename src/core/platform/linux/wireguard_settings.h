#pragma once

#include "core/utils/result.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace lumora {

// One tunnel as the engine's ten-line configuration text describes it, read back value by value.
// The root side builds its commands from these values only, so nothing else in the text (hooks,
// extra keys, a line feed smuggled into a value) can reach them.
struct WireGuardSettings {
    QString privateKey;
    QStringList addresses;   // "10.0.0.2/32" or a bare address
    QStringList dnsServers;  // addresses only
    QString peerPublicKey;
    QString endpointHost;    // an address or a host name, IPv6 without brackets
    int endpointPort = 0;
    QStringList allowedIps;
    int persistentKeepalive = 0;

    // The checked settings, or "INVALID_CONFIG" saying which line is wrong.
    static Result<WireGuardSettings> parse(const QString& text);

    // "host:port", with an IPv6 host in brackets, as `wg` takes it.
    QString endpoint() const;
    // Whether `text` ("host:port") names this endpoint.
    bool isEndpoint(const QString& text) const;
    static std::optional<std::pair<QString, int>> splitEndpoint(const QString& text);

    bool operator==(const WireGuardSettings&) const = default;
};

// Whether a range ("0.0.0.0/0", "fd00::/8") is IPv6.
bool isIpv6Range(const QString& range);
// Whether a range covers every address of its family.
bool isDefaultRange(const QString& range);

} // namespace lumora
