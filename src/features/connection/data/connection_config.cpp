#include "features/connection/data/connection_config.h"

#include "features/connection/data/connection_profile.h"

namespace lumora {

ConnectionConfig ConnectionConfig::fromJson(const Json& json, const QString& privateKey)
{
    const Json& server = json::requireObject(json, "server");
    const Json& client = json::requireObject(json, "client");
    // The values are the AmneziaWG step's; the other steps leave them (the negotiator's choice).
    std::optional<AmneziaWgObfuscation> obfuscationValues;
    if (const auto it = json.find("obfuscation"); it != json.end() && !it->is_null()) {
        const Json& obfuscation = json::requireObject(json, "obfuscation");
        json::requireString(obfuscation, "method");
        if (const auto params = obfuscation.find("params"); params != obfuscation.end() && !params->is_null())
            obfuscationValues = ProfileObfuscationConfig::valuesFromJson(json::requireObject(obfuscation, "params")).values();
    }
    std::optional<QStringList> fallbackChain;
    if (const auto it = json.find("fallback_chain"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw JsonDecodeError("fallback_chain is not a list");
        QStringList names;
        for (const Json& name : *it) {
            if (!name.is_string())
                throw JsonDecodeError("fallback_chain holds a non-string");
            names << QString::fromStdString(name.get<std::string>());
        }
        fallbackChain = names;
    }
    const QString tunnelIp = json::requireString(client, "tunnel_ip");
    return ConnectionConfig{
        .serverName = json::requireString(server, "name"),
        .serverCountry = json::requireString(server, "country"),
        .tunnelIp = QString(tunnelIp).remove(QStringLiteral("/32")),
        .connectionId = json::requireString(json, "connection_id"),
        .tunnelConfig =
            TunnelConfig{
                .serverAddress = json::requireString(server, "ip"),
                .serverPort = int(json::requireInt(server, "port")),
                .serverPublicKey = json::requireString(server, "public_key"),
                .privateKey = privateKey,
                .tunnelIp = tunnelIp,
                .dns = json::requireString(client, "dns"),
                .allowedIps = json::requireString(client, "allowed_ips"),
                .persistentKeepalive = int(json::optionalInt(client, "persistent_keepalive").value_or(25)),
                .xray = std::nullopt,
                .obfuscation = obfuscationValues,
            },
        .fallbackChain = std::move(fallbackChain),
    };
}

} // namespace lumora
