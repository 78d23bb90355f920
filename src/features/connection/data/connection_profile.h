#pragma once

#include "core/platform/amneziawg_obfuscation.h"
#include "core/tunnel/tunnel_config.h"
#include "core/tunnel/vpn_protocol.h"
#include "core/utils/json_reader.h"
#include "core/utils/result.h"

#include <QMetaType>

#include <optional>

namespace lumora {

// AmneziaWG parameters. Each value is read from its short key, else its long key, else defaults.
struct ProfileObfuscationConfig {
    QString mode;
    int junkPacketCount = 4;
    int junkPacketMinSize = 40;
    int junkPacketMaxSize = 70;
    int initPacketJunkSize = 0;
    int responsePacketJunkSize = 0;
    int initPacketMagicHeader = 1;
    int responsePacketMagicHeader = 2;
    int underloadPacketMagicHeader = 3;
    int transportPacketMagicHeader = 4;

    // Reads only the nine values; `mode` is left empty (the legacy reply has none).
    static ProfileObfuscationConfig valuesFromJson(const Json& json);
    static ProfileObfuscationConfig fromJson(const Json& json);
    OrderedJson toJson() const;
    // The nine values as the tunnel takes them.
    AmneziaWgObfuscation values() const;
    bool operator==(const ProfileObfuscationConfig&) const = default;
};

struct TlsTransportConfig {
    QString sni;
    std::optional<QString> fingerprint;

    static TlsTransportConfig fromJson(const Json& json);
    OrderedJson toJson() const;
    bool operator==(const TlsTransportConfig&) const = default;
};

// VLESS user id, WebSocket path and TLS server name of an Xray transport.
struct XrayTransportConfig {
    QString uuid;
    QString path;
    QString sni;

    static XrayTransportConfig fromJson(const Json& json);
    OrderedJson toJson() const;
    bool operator==(const XrayTransportConfig&) const = default;
};

// One way of reaching the server, as the backend offers it.
struct ConnectionProfile {
    QString protocol;
    qint64 priority = 0;
    QString endpoint; // "{host}:{port}"
    QString transport;
    QString serverPublicKey;
    QString clientTunnelIp;
    QString dns;
    QString allowedIps;
    int persistentKeepalive = 25;
    std::optional<ProfileObfuscationConfig> obfuscation;
    std::optional<TlsTransportConfig> tlsConfig;
    std::optional<XrayTransportConfig> xrayConfig;

    static ConnectionProfile fromJson(const Json& json);
    OrderedJson toJson() const;

    // Decided on the transport first, then on the protocol, both lower-cased.
    VpnProtocol vpnProtocol() const;
    QString host() const;
    // None when the text after the last ":" is not a decimal number.
    std::optional<int> port() const;
    // "{protocol}/{transport}" as received, for messages and logs.
    QString label() const;
    // Fails with "INVALID_ENDPOINT" when the endpoint's port does not parse.
    Result<TunnelConfig> toTunnelConfig(const QString& privateKey) const;

    bool operator==(const ConnectionProfile&) const = default;
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::ConnectionProfile)
