#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace lumora {

// The client document for an Xray-compatible core: a local SOCKS proxy (and optionally an HTTP
// proxy and the statistics API), one VLESS over WebSocket+TLS outbound, private ranges direct.
class XrayConfigBuilder {
public:
    static constexpr int socksPort = 10808;

    struct Options {
        std::optional<int> localHttpPort;
        std::optional<int> apiPort;
    };

    static nlohmann::ordered_json buildClientConfig(const QString& serverAddress, int serverPort, const QString& serverName,
                                                    const QString& userId, const QString& path, Options options = {});
};

} // namespace lumora
