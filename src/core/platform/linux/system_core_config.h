#pragma once

#include "core/platform/linux/system_core_binary.h"
#include "core/platform/linux/vless_settings.h"

#include <nlohmann/json.hpp>

namespace lumora {

// The configuration the root service gives the core, built from checked fields alone: the
// desktop's local proxies and statistics API as the app's own core has them, plus the two doors
// the firewall sends the machine's traffic to: every redirected TCP connection, and every name
// query, which goes on to `dnsServer` through the tunnel.
class SystemCoreConfig {
public:
    static constexpr quint16 socksPort = 10808;
    static constexpr quint16 httpPort = 10809;
    static constexpr quint16 apiPort = 10810;
    static constexpr quint16 redirectPort = 10820;
    static constexpr quint16 dnsPort = 10853;

    static nlohmann::ordered_json build(const VlessSettings& settings, const QString& dnsServer,
                                        SystemCoreBinary::Dialect dialect);
    // Every port the core listens on.
    static QList<quint16> ports() { return {socksPort, httpPort, apiPort, redirectPort, dnsPort}; }
};

} // namespace lumora
