#include "core/platform/linux/system_core_config.h"

namespace lumora {

using nlohmann::ordered_json;

namespace {
ordered_json inbound(const char* tag, quint16 port, const char* protocol)
{
    ordered_json in = ordered_json::object();
    in["tag"] = tag;
    in["port"] = port;
    in["listen"] = "127.0.0.1";
    in["protocol"] = protocol;
    return in;
}

// Written out: Debian's v2ray has no geoip.dat for "geoip:private".
ordered_json privateRanges()
{
    return ordered_json::array({"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16",
                                "172.16.0.0/12", "192.0.0.0/24", "192.168.0.0/16", "198.18.0.0/15", "224.0.0.0/4",
                                "240.0.0.0/4", "::1/128", "fc00::/7", "fe80::/10"});
}
} // namespace

ordered_json SystemCoreConfig::build(const VlessSettings& settings, const QString& dnsServer,
                                     SystemCoreBinary::Dialect dialect)
{
    ordered_json doc = ordered_json::object();
    // No access log: which sites the machine visits is nobody's business, the service's neither.
    doc["log"] = {{"loglevel", "warning"}, {"access", "none"}};

    ordered_json socks = inbound("socks-in", socksPort, "socks");
    socks["settings"] = {{"udp", true}};
    socks["sniffing"] = {{"enabled", true}, {"destOverride", {"http", "tls"}}};
    ordered_json api = inbound("api-in", apiPort, "dokodemo-door");
    api["settings"] = {{"address", "127.0.0.1"}};
    // The connection's own destination, as the firewall's redirection kept it.
    ordered_json redirected = inbound("redirect-in", redirectPort, "dokodemo-door");
    redirected["settings"] = {{"network", "tcp"}, {"followRedirect", true}};
    redirected["sniffing"] = {{"enabled", true}, {"destOverride", {"http", "tls"}}};
    ordered_json dns = inbound("dns-in", dnsPort, "dokodemo-door");
    dns["settings"] = {{"address", dnsServer.toStdString()}, {"port", 53}, {"network", "tcp,udp"}};
    doc["inbounds"] = ordered_json::array({socks, inbound("http-in", httpPort, "http"), api, redirected, dns});

    ordered_json user = ordered_json::object();
    user["id"] = settings.id.toStdString();
    user["encryption"] = "none";
    ordered_json server = ordered_json::object();
    server["address"] = settings.server.toStdString();
    server["port"] = settings.port;
    server["users"] = ordered_json::array({user});
    const QString serverName = settings.sni.isEmpty() ? settings.server : settings.sni;
    ordered_json ws = ordered_json::object();
    ws["path"] = settings.path.toStdString();
    ws["headers"] = {{"Host", (settings.host.isEmpty() ? serverName : settings.host).toStdString()}};
    ordered_json tls = ordered_json::object();
    tls["serverName"] = serverName.toStdString();
    tls["allowInsecure"] = false;
    // v2ray 4 has no fingerprints; it sends Go's own hello.
    if (dialect == SystemCoreBinary::Dialect::xray && !settings.fingerprint.isEmpty())
        tls["fingerprint"] = settings.fingerprint.toStdString();
    ordered_json stream = ordered_json::object();
    stream["network"] = "ws";
    stream["wsSettings"] = ws;
    stream["security"] = "tls";
    stream["tlsSettings"] = tls;
    ordered_json vless = ordered_json::object();
    vless["tag"] = "tunnel";
    vless["protocol"] = "vless";
    vless["settings"] = {{"vnext", ordered_json::array({server})}};
    vless["streamSettings"] = stream;
    ordered_json direct = ordered_json::object();
    direct["tag"] = "direct";
    direct["protocol"] = "freedom";
    doc["outbounds"] = ordered_json::array({vless, direct});

    ordered_json apiRule = {{"type", "field"}, {"inboundTag", ordered_json::array({"api-in"})}, {"outboundTag", "api"}};
    // Name queries always go through the tunnel, whatever address they were sent to.
    ordered_json dnsRule = {{"type", "field"}, {"inboundTag", ordered_json::array({"dns-in"})}, {"outboundTag", "tunnel"}};
    ordered_json privateRule = {{"type", "field"}, {"ip", privateRanges()}, {"outboundTag", "direct"}};
    // The round trip that tells "connected" goes to the server's own address: through the tunnel
    // even where that address is a private one.
    ordered_json serverRule = {{"type", "field"}, {"port", std::to_string(settings.port)}, {"outboundTag", "tunnel"}};
    if (VlessSettings::isAddress(settings.server))
        serverRule["ip"] = ordered_json::array({settings.server.toStdString()});
    else
        serverRule["domain"] = ordered_json::array({"full:" + settings.server.toStdString()});
    doc["routing"] = {{"rules", ordered_json::array({apiRule, dnsRule, serverRule, privateRule})}};
    doc["api"] = {{"tag", "api"}, {"services", ordered_json::array({"StatsService"})}};
    doc["stats"] = ordered_json::object();
    doc["policy"] = {{"system", {{"statsInboundUplink", true}, {"statsInboundDownlink", true}}}};
    return doc;
}

} // namespace lumora
