/*
 * Builds the JSON document from plain values without reading or writing anything. Traffic enters
 * at loopback listeners, passes the routing rules in order, and leaves through VLESS unless a rule
 * sends it elsewhere. Setting apiPort adds parts that depend on each other: the api-in listener,
 * the rule leading from it to the api tag, the api service, and the counters it reads.
 */
#include "core/tunnel/engines/xray_config_builder.h"

namespace lumora {

using nlohmann::ordered_json;

ordered_json XrayConfigBuilder::buildClientConfig(const QString& serverAddress, int serverPort, const QString& serverName,
                                                  const QString& userId, const QString& path, Options options)
{
    ordered_json doc = ordered_json::object();
    // nlohmann reads a list of string-keyed pairs as an object, so this gives {"loglevel":
    // "warning"}; a plain list such as {"http", "tls"} below becomes an array.
    doc["log"] = {{"loglevel", "warning"}};

    ordered_json inbounds = ordered_json::array();
    ordered_json socks = ordered_json::object();
    socks["tag"] = "socks-in";
    socks["port"] = socksPort;
    socks["listen"] = "127.0.0.1";
    socks["protocol"] = "socks";
    socks["settings"] = {{"udp", true}};
    socks["sniffing"] = {{"enabled", true}, {"destOverride", {"http", "tls"}}};
    inbounds.push_back(socks);
    if (options.localHttpPort) {
        ordered_json http = ordered_json::object();
        http["tag"] = "http-in";
        http["port"] = *options.localHttpPort;
        http["listen"] = "127.0.0.1";
        http["protocol"] = "http";
        inbounds.push_back(http);
    }
    if (options.apiPort) {
        ordered_json api = ordered_json::object();
        api["tag"] = "api-in";
        api["port"] = *options.apiPort;
        api["listen"] = "127.0.0.1";
        api["protocol"] = "dokodemo-door";
        api["settings"] = {{"address", "127.0.0.1"}};
        inbounds.push_back(api);
    }
    doc["inbounds"] = inbounds;

    ordered_json user = ordered_json::object();
    user["id"] = userId.toStdString();
    user["encryption"] = "none";
    ordered_json server = ordered_json::object();
    server["address"] = serverAddress.toStdString();
    server["port"] = serverPort;
    server["users"] = ordered_json::array({user});
    ordered_json stream = ordered_json::object();
    stream["network"] = "ws";
    stream["wsSettings"] = {{"path", path.toStdString()}};
    stream["security"] = "tls";
    stream["tlsSettings"] = {{"serverName", serverName.toStdString()}, {"allowInsecure", false}};
    ordered_json vless = ordered_json::object();
    vless["protocol"] = "vless";
    vless["settings"] = {{"vnext", ordered_json::array({server})}};
    vless["streamSettings"] = stream;
    ordered_json direct = ordered_json::object();
    direct["protocol"] = "freedom";
    direct["tag"] = "direct";
    // VLESS comes first because the core uses the first outbound for traffic that no rule matches;
    // it needs no tag, as no rule names it.
    doc["outbounds"] = ordered_json::array({vless, direct});

    ordered_json privateRule = ordered_json::object();
    privateRule["type"] = "field";
    privateRule["ip"] = ordered_json::array({"geoip:private"});
    privateRule["outboundTag"] = "direct";
    ordered_json rules = ordered_json::array();
    if (options.apiPort) {
        ordered_json apiRule = ordered_json::object();
        apiRule["type"] = "field";
        apiRule["inboundTag"] = ordered_json::array({"api-in"});
        apiRule["outboundTag"] = "api";
        rules.push_back(apiRule);
    }
    rules.push_back(privateRule);
    doc["routing"] = {{"rules", rules}};

    if (options.apiPort) {
        doc["api"] = {{"tag", "api"}, {"services", ordered_json::array({"StatsService"})}};
        // The empty object turns the counters on, and the policy flags make the core count traffic
        // per inbound.
        doc["stats"] = ordered_json::object();
        doc["policy"] = {{"system", {{"statsInboundUplink", true}, {"statsInboundDownlink", true}}}};
    }
    return doc;
}

} // namespace lumora
