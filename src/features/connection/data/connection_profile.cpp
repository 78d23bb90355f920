#include "features/connection/data/connection_profile.h"

namespace lumora {

namespace {
// The short key, else the long key (an absent or null short key falls through), else the default.
int obfuscationValue(const Json& json, const char* shortKey, const char* longKey, int fallback)
{
    // With {"jc": 7, "junk_packet_count": 9} the result is 7; with {"jc": null,
    // "junk_packet_count": 9} it is 9, and with neither key it is the fallback.
    if (const auto value = json::optionalInt(json, shortKey))
        return int(*value);
    return int(json::optionalInt(json, longKey).value_or(fallback));
}

// Keeps "not offered" apart from "malformed": an absent or null key gives nullopt, while a value
// of any other kind goes on to requireObject and Record::fromJson, whose errors reach the caller.
template <typename Record>
std::optional<Record> optionalRecord(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    return Record::fromJson(json::requireObject(json, key));
}
} // namespace

ProfileObfuscationConfig ProfileObfuscationConfig::valuesFromJson(const Json& json)
{
    // The defaults repeat the member initialisers in the header, so a change to one has to be made
    // in both.
    return ProfileObfuscationConfig{
        .mode = {},
        .junkPacketCount = obfuscationValue(json, "jc", "junk_packet_count", 4),
        .junkPacketMinSize = obfuscationValue(json, "jmin", "junk_packet_min_size", 40),
        .junkPacketMaxSize = obfuscationValue(json, "jmax", "junk_packet_max_size", 70),
        .initPacketJunkSize = obfuscationValue(json, "s1", "init_packet_junk_size", 0),
        .responsePacketJunkSize = obfuscationValue(json, "s2", "response_packet_junk_size", 0),
        .initPacketMagicHeader = obfuscationValue(json, "h1", "init_packet_magic_header", 1),
        .responsePacketMagicHeader = obfuscationValue(json, "h2", "response_packet_magic_header", 2),
        .underloadPacketMagicHeader = obfuscationValue(json, "h3", "underload_packet_magic_header", 3),
        .transportPacketMagicHeader = obfuscationValue(json, "h4", "transport_packet_magic_header", 4),
    };
}

ProfileObfuscationConfig ProfileObfuscationConfig::fromJson(const Json& json)
{
    // The mode is read on top of the shared values because it is required here, while callers of
    // valuesFromJson may have a reply without it.
    ProfileObfuscationConfig config = valuesFromJson(json);
    config.mode = json::requireString(json, "mode");
    return config;
}

AmneziaWgObfuscation ProfileObfuscationConfig::values() const
{
    return AmneziaWgObfuscation{
        .junkPacketCount = junkPacketCount,
        .junkPacketMinSize = junkPacketMinSize,
        .junkPacketMaxSize = junkPacketMaxSize,
        .initPacketJunkSize = initPacketJunkSize,
        .responsePacketJunkSize = responsePacketJunkSize,
        .initPacketMagicHeader = initPacketMagicHeader,
        .responsePacketMagicHeader = responsePacketMagicHeader,
        .underloadPacketMagicHeader = underloadPacketMagicHeader,
        .transportPacketMagicHeader = transportPacketMagicHeader,
    };
}

OrderedJson ProfileObfuscationConfig::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["mode"] = mode.toStdString();
    out["junk_packet_count"] = junkPacketCount;
    out["junk_packet_min_size"] = junkPacketMinSize;
    out["junk_packet_max_size"] = junkPacketMaxSize;
    out["init_packet_junk_size"] = initPacketJunkSize;
    out["response_packet_junk_size"] = responsePacketJunkSize;
    out["init_packet_magic_header"] = initPacketMagicHeader;
    out["response_packet_magic_header"] = responsePacketMagicHeader;
    out["underload_packet_magic_header"] = underloadPacketMagicHeader;
    out["transport_packet_magic_header"] = transportPacketMagicHeader;
    return out;
}

TlsTransportConfig TlsTransportConfig::fromJson(const Json& json)
{
    return {.sni = json::requireString(json, "sni"), .fingerprint = json::optionalString(json, "fingerprint")};
}

OrderedJson TlsTransportConfig::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["sni"] = sni.toStdString();
    // An absent fingerprint is left out instead of being written as null or as an empty string,
    // which would read back as a value.
    if (fingerprint)
        out["fingerprint"] = fingerprint->toStdString();
    return out;
}

XrayTransportConfig XrayTransportConfig::fromJson(const Json& json)
{
    return {.uuid = json::requireString(json, "uuid"),
            .path = json::requireString(json, "path"),
            .sni = json::requireString(json, "sni")};
}

OrderedJson XrayTransportConfig::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["uuid"] = uuid.toStdString();
    out["path"] = path.toStdString();
    out["sni"] = sni.toStdString();
    return out;
}

ConnectionProfile ConnectionProfile::fromJson(const Json& json)
{
    // The profiles come from array elements that nobody has checked yet, so a number or string in
    // the list is turned away here with a clear error before any field is looked up.
    if (!json.is_object())
        throw JsonDecodeError("profile is not an object");
    // A missing required field throws and no partial profile is returned. Only the keepalive has a
    // default, 25, and the three nested records may be absent.
    return ConnectionProfile{
        .protocol = json::requireString(json, "protocol"),
        .priority = json::requireInt(json, "priority"),
        .endpoint = json::requireString(json, "endpoint"),
        .transport = json::requireString(json, "transport"),
        .serverPublicKey = json::requireString(json, "server_public_key"),
        .clientTunnelIp = json::requireString(json, "client_tunnel_ip"),
        .dns = json::requireString(json, "dns"),
        .allowedIps = json::requireString(json, "allowed_ips"),
        .persistentKeepalive = int(json::optionalInt(json, "persistent_keepalive").value_or(25)),
        .obfuscation = optionalRecord<ProfileObfuscationConfig>(json, "obfuscation"),
        .tlsConfig = optionalRecord<TlsTransportConfig>(json, "tls_config"),
        .xrayConfig = optionalRecord<XrayTransportConfig>(json, "xray_config"),
    };
}

OrderedJson ConnectionProfile::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["protocol"] = protocol.toStdString();
    out["priority"] = priority;
    out["endpoint"] = endpoint.toStdString();
    out["transport"] = transport.toStdString();
    out["server_public_key"] = serverPublicKey.toStdString();
    out["client_tunnel_ip"] = clientTunnelIp.toStdString();
    out["dns"] = dns.toStdString();
    out["allowed_ips"] = allowedIps.toStdString();
    out["persistent_keepalive"] = persistentKeepalive;
    // The nested records are written only when present, which optionalRecord reads back as
    // nullopt.
    if (obfuscation)
        out["obfuscation"] = obfuscation->toJson();
    if (tlsConfig)
        out["tls_config"] = tlsConfig->toJson();
    if (xrayConfig)
        out["xray_config"] = xrayConfig->toJson();
    return out;
}

VpnProtocol ConnectionProfile::vpnProtocol() const
{
    // The transport outranks the protocol: transport "tls" with protocol "wireguard" gives
    // websocket. A transport not listed here, such as "udp", leaves the choice to the protocol
    // name below.
    const QString t = transport.toLower();
    if (t == QLatin1String("amneziawg"))
        return VpnProtocol::amneziaWg;
    if (t == QLatin1String("vless-ws-tls") || t == QLatin1String("tls"))
        return VpnProtocol::websocket;
    const QString p = protocol.toLower();
    if (p == QLatin1String("amneziawg") || p == QLatin1String("obfuscated_amnezia"))
        return VpnProtocol::amneziaWg;
    if (p == QLatin1String("websocket") || p == QLatin1String("obfuscated_websocket"))
        return VpnProtocol::websocket;
    return VpnProtocol::wireguard; // "wireguard", "standard" and anything unknown
}

// Takes the text before the first colon, so "vpn.example:443" gives "vpn.example"; without a colon
// the whole endpoint is returned.
QString ConnectionProfile::host() const { return endpoint.section(QLatin1Char(':'), 0, 0); }

std::optional<int> ConnectionProfile::port() const
{
    bool ok = false;
    // Section -1 is the text after the last colon: "vpn.example:443" gives 443. Without a colon it
    // is the whole endpoint, which normally fails to parse. The port range is not checked here;
    // serversOf in the connection manager does that for its own use.
    const int value = endpoint.section(QLatin1Char(':'), -1).toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString ConnectionProfile::label() const { return protocol + QLatin1Char('/') + transport; }

Result<TunnelConfig> ConnectionProfile::toTunnelConfig(const QString& privateKey) const
{
    const std::optional<int> serverPort = port();
    if (!serverPort)
        return Failure{AppError{QStringLiteral("INVALID_ENDPOINT"),
                                QStringLiteral("Dirección de servidor no válida: %1").arg(endpoint), {}}};
    std::optional<XrayTunnelConfig> xray;
    if (xrayConfig)
        xray = XrayTunnelConfig{.uuid = xrayConfig->uuid, .path = xrayConfig->path, .sni = xrayConfig->sni,
                                .fingerprint = tlsConfig ? tlsConfig->fingerprint.value_or(QString()) : QString()};
    // An AmneziaWG profile without values asks for the defaults, which the engine refuses to
    // present as obfuscated.
    std::optional<AmneziaWgObfuscation> values;
    if (vpnProtocol() == VpnProtocol::amneziaWg)
        values = obfuscation.value_or(ProfileObfuscationConfig{}).values();
    return Success(TunnelConfig{
        .serverAddress = host(),
        .serverPort = *serverPort,
        .serverPublicKey = serverPublicKey,
        .privateKey = privateKey,
        .tunnelIp = clientTunnelIp,
        .dns = dns,
        .allowedIps = allowedIps,
        .persistentKeepalive = persistentKeepalive,
        .xray = std::move(xray),
        .obfuscation = values,
    });
}

} // namespace lumora
