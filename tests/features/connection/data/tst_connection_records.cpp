// Decoding rules of the connection records: protocol mapping, endpoint parsing, the AmneziaWG key
// rules, health-check defaults, the stable priority sort and the legacy reply.
#include "features/connection/data/connection_config.h"
#include "features/connection/data/connection_status.h"
#include "features/connection/data/multi_profile_connect_response.h"
#include "test_program.h"

#include "json_decodes.h"
#include "test_compare.h"

#include <QtTest>

using namespace lumora;
using test::decodes;

namespace {
Json profileJson(const char* protocol, const char* transport, Json priority = 1, const char* endpoint = "203.0.113.7:51820")
{
    return Json{{"protocol", protocol},          {"priority", priority},    {"endpoint", endpoint},
                {"transport", transport},        {"server_public_key", "S"}, {"client_tunnel_ip", "10.8.0.5/32"},
                {"dns", "1.1.1.1"},              {"allowed_ips", "0.0.0.0/0"}};
}

} // namespace

// Each test feeds a JSON literal to a record's fromJson and compares the resulting fields.
// Refusals go through decodes(), where a false result means the record could not be read. Values
// absent from the JSON are asserted too, because the defaults are part of the contract with the
// server.
class TestConnectionRecords : public QObject {
    Q_OBJECT
private slots:
    void vpnProtocolPrefersTransport_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<VpnProtocol>("expected");
        // The transport is looked at before the protocol, and without regard to case: "TLS" yields
        // websocket although the protocol field says wireguard.
        QTest::newRow("TLS transport wins over wireguard") << "wireguard" << "TLS" << VpnProtocol::websocket;
        QTest::newRow("vless transport") << "standard" << "vless-ws-tls" << VpnProtocol::websocket;
        QTest::newRow("amneziawg transport") << "wireguard" << "AmneziaWG" << VpnProtocol::amneziaWg;
        QTest::newRow("Standard over udp") << "Standard" << "udp" << VpnProtocol::wireguard;
        // "udp" does not settle the protocol by itself, so here the protocol name decides.
        QTest::newRow("obfuscated_amnezia") << "obfuscated_amnezia" << "udp" << VpnProtocol::amneziaWg;
        QTest::newRow("obfuscated_websocket") << "OBFUSCATED_WEBSOCKET" << "udp" << VpnProtocol::websocket;
        // Names the client does not know fall back to wireguard instead of making the profile
        // unreadable.
        QTest::newRow("unknown names") << "quic" << "udp" << VpnProtocol::wireguard;
    }
    void vpnProtocolPrefersTransport()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, transport);
        QFETCH(VpnProtocol, expected);
        // The byte arrays behind qPrintable live until the end of this full expression, which is
        // long enough for profileJson to copy the characters into the Json value. Storing those
        // pointers in variables first would leave them dangling.
        const auto profile = ConnectionProfile::fromJson(profileJson(qPrintable(protocol), qPrintable(transport)));
        QCOMPARE(profile.vpnProtocol(), expected);
    }

    void protocolNamesAndTextForms()
    {
        QCOMPARE(vpnProtocolText(VpnProtocol::amneziaWg), QString("VpnProtocol.amneziaWg"));
        QCOMPARE(vpnProtocolFromName("websocket"), std::optional(VpnProtocol::websocket));
        // This lookup is exact about case: "AmneziaWG" finds nothing here, while the same spelling
        // as a transport maps to amneziaWg in the table above.
        QCOMPARE(vpnProtocolFromName("AmneziaWG"), std::nullopt);
        QCOMPARE(tunnelStatusText(TunnelStatus::reconnecting), QString("TunnelStatus.reconnecting"));
    }

    void endpointParsing_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port"); // -1: does not parse
        QTest::newRow("address and port") << "203.0.113.7:51820" << "203.0.113.7" << 51820;
        QTest::newRow("name and port") << "vpn.example.net:443" << "vpn.example.net" << 443;
        // A bad port does not cost the host: the part before the colon is still returned, and just
        // the port is empty.
        QTest::newRow("non-numeric port") << "203.0.113.7:http" << "203.0.113.7" << -1;
        QTest::newRow("no colon") << "203.0.113.7" << "203.0.113.7" << -1;
    }
    void endpointParsing()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, host);
        QFETCH(int, port);
        const auto profile = ConnectionProfile::fromJson(profileJson("wireguard", "udp", 1, qPrintable(endpoint)));
        QCOMPARE(profile.host(), host);
        // The port is optional; value_or(-1) folds a missing one into the table's marker, so one
        // comparison covers both kinds of row.
        QCOMPARE(profile.port().value_or(-1), port);
        const Result<TunnelConfig> config = profile.toTunnelConfig("PRIV");
        // An unparsable endpoint does not stop the profile from decoding. The failure surfaces
        // later, when a tunnel config is asked for, as INVALID_ENDPOINT.
        QCOMPARE(config.isSuccess(), port != -1);
        if (port == -1)
            QCOMPARE(config.error().code, QString("INVALID_ENDPOINT"));
    }

    void tunnelConfigKeepsTheServersAddressAndCopiesXray()
    {
        Json json = profileJson("websocket", "vless-ws-tls");
        json["xray_config"] = {{"uuid", "U"}, {"path", "/ws"}, {"sni", "cdn.example"}};
        json["obfuscation"] = {{"mode", "awg"}};
        const TunnelConfig config = ConnectionProfile::fromJson(json).toTunnelConfig("PRIV").data();
        QCOMPARE(config.serverAddress, QString("203.0.113.7"));
        QCOMPARE(config.serverPort, 51820);
        // The prefix length stays on the address given to the tunnel; "/32" is not stripped here.
        QCOMPARE(config.tunnelIp, QString("10.8.0.5/32"));
        QCOMPARE(config.privateKey, QString("PRIV"));
        // Nothing in the JSON sets a keepalive, so 25 is what a profile gets without asking.
        QCOMPARE(config.persistentKeepalive, 25);
        // The expected value leaves the fingerprint at its default, which holds because no
        // "tls_config" has been added yet.
        QCOMPARE(config.xray, std::optional(XrayTunnelConfig{"U", "/ws", "cdn.example"}));
        // The TLS hello to imitate, when the profile names one.
        json["tls_config"] = {{"sni", "cdn.example"}, {"fingerprint", "chrome"}};
        // The profile is decoded again because the earlier config was built from the JSON before
        // "tls_config" was added.
        QCOMPARE(ConnectionProfile::fromJson(json).toTunnelConfig("PRIV").data().xray->fingerprint, QString("chrome"));
    }

    // An AmneziaWG profile's values travel to the engine (the defaults when it sends none);
    // other transports carry none, whatever the profile holds.
    void tunnelConfigCarriesAmneziaWgValues()
    {
        Json awg = profileJson("amneziawg", "amneziawg");
        // Some short keys are left out on purpose of the comparison below: "h1" and "h4" are
        // given, "h2" is not, so the response header must keep its default of 2 while its
        // neighbours change.
        awg["obfuscation"] = {{"mode", "awg"}, {"jc", 6}, {"s1", 15}, {"h1", 123456}, {"h4", 654321}};
        const TunnelConfig config = ConnectionProfile::fromJson(awg).toTunnelConfig("PRIV").data();
        QVERIFY(config.obfuscation.has_value());
        QCOMPARE(config.obfuscation->junkPacketCount, 6);
        QCOMPARE(config.obfuscation->initPacketJunkSize, 15);
        QCOMPARE(config.obfuscation->initPacketMagicHeader, 123456);
        QCOMPARE(config.obfuscation->responsePacketMagicHeader, 2);
        QCOMPARE(config.obfuscation->transportPacketMagicHeader, 654321);

        const TunnelConfig bare = ConnectionProfile::fromJson(profileJson("amneziawg", "amneziawg")).toTunnelConfig("PRIV").data();
        QCOMPARE(bare.obfuscation, std::optional(AmneziaWgObfuscation{}));

        Json plain = profileJson("wireguard", "udp");
        // The block is well formed and would set the junk count to 6, so the empty result below
        // comes from the transport and not from bad input.
        plain["obfuscation"] = {{"mode", "awg"}, {"jc", 6}};
        QCOMPARE(ConnectionProfile::fromJson(plain).toTunnelConfig("PRIV").data().obfuscation, std::nullopt);
    }

    void obfuscationKeys()
    {
        // Short and long key spellings may be mixed in one object: "jc" sets the junk packet
        // count, while the minimum size arrives under its long name.
        const auto mixed = ProfileObfuscationConfig::fromJson(Json{{"mode", "awg"}, {"jc", 7}, {"junk_packet_min_size", 50}});
        QCOMPARE(mixed.junkPacketCount, 7);
        QCOMPARE(mixed.junkPacketMinSize, 50);
        ProfileObfuscationConfig expected{.mode = "awg", .junkPacketCount = 7, .junkPacketMinSize = 50};
        QVERIFY(mixed == expected); // the other seven keep their defaults

        // A null short key counts as absent, so the long key is consulted and 9 wins. Treating
        // null as a value would either fail the decode or hide the 9.
        const auto nullShort = ProfileObfuscationConfig::fromJson(Json{{"mode", "awg"}, {"jc", nullptr}, {"junk_packet_count", 9}});
        QCOMPARE(nullShort.junkPacketCount, 9);

        QVERIFY(!decodes([] { ProfileObfuscationConfig::fromJson(Json{{"jc", 1}}); }));             // no mode
        QVERIFY(!decodes([] { ProfileObfuscationConfig::fromJson(Json{{"mode", "a"}, {"h1", 1.5}}); })); // not an integer

        // Writing uses the long keys whichever spelling was read, so "jc": 7 comes back as
        // "junk_packet_count": 7, and the defaults are written out too. OrderedJson keeps
        // insertion order, which the comparison of the dumped text depends on.
        const OrderedJson written = mixed.toJson();
        QCOMPARE(QString::fromStdString(written.dump()),
                 QString(R"({"mode":"awg","junk_packet_count":7,"junk_packet_min_size":50,"junk_packet_max_size":70,)"
                         R"("init_packet_junk_size":0,"response_packet_junk_size":0,"init_packet_magic_header":1,)"
                         R"("response_packet_magic_header":2,"underload_packet_magic_header":3,"transport_packet_magic_header":4})"));
    }

    void multiProfileReply()
    {
        Json reply{{"connection_id", "c1"}};
        Json a = profileJson("wireguard", "udp", 3);
        Json b = profileJson("amneziawg", "amneziawg", 1);
        Json c = profileJson("websocket", "vless-ws-tls", 2);
        Json d = profileJson("standard", "tls", 1);
        // Priorities arrive as 3, 1, 2, 1. Sorted, they become b, d, c, a: b precedes d because it
        // came first in the reply, which a sort that is not stable would not guarantee.
        reply["profiles"] = {a, b, c, d};

        const auto response = MultiProfileConnectResponse::fromJson(reply);
        QList<qint64> priorities;
        QStringList protocols;
        for (const auto& p : response.profiles) {
            priorities << p.priority;
            protocols << p.protocol;
        }
        QCOMPARE(priorities, (QList<qint64>{1, 1, 2, 3}));
        QCOMPARE(protocols, (QStringList{"amneziawg", "standard", "websocket", "wireguard"})); // ties keep reply order
        QCOMPARE(response.healthCheck, (HealthCheckConfig{30, 5, 3}));
        // A missing server name reads as an empty string and does not fail the reply.
        QCOMPARE(response.serverName, QString());

        reply["health_check"] = Json::object();
        QCOMPARE(MultiProfileConnectResponse::fromJson(reply).healthCheck, (HealthCheckConfig{30, 5, 3}));
        // Defaults apply field by field: the interval becomes 10 and the threshold 1, while the
        // absent timeout stays at 5.
        reply["health_check"] = {{"interval_seconds", 10}, {"fail_threshold", 1}};
        QCOMPARE(MultiProfileConnectResponse::fromJson(reply).healthCheck, (HealthCheckConfig{10, 5, 1}));

        // A round trip through toJson reads back the same record.
        QCOMPARE(MultiProfileConnectResponse::fromJson(Json::parse(response.toJson().dump())), response);
    }

    // Each row breaks a reply in one place and leaves the rest readable, so a refusal points to
    // that one rule. One bad profile refuses the whole reply; it is not skipped.
    void unreadableReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("fractional priority") << QByteArray(R"({"connection_id":"c","profiles":[{"protocol":"wireguard","priority":1.5,"endpoint":"h:1","transport":"udp","server_public_key":"k","client_tunnel_ip":"i","dns":"d","allowed_ips":"a"}]})");
        QTest::newRow("profile not an object") << QByteArray(R"({"connection_id":"c","profiles":["wireguard"]})");
        QTest::newRow("profiles missing") << QByteArray(R"({"connection_id":"c"})");
        QTest::newRow("connection id missing") << QByteArray(R"({"profiles":[]})");
        QTest::newRow("profile lacks dns") << QByteArray(R"({"connection_id":"c","profiles":[{"protocol":"wireguard","priority":1,"endpoint":"h:1","transport":"udp","server_public_key":"k","client_tunnel_ip":"i","allowed_ips":"a"}]})");
    }
    void unreadableReplies()
    {
        QFETCH(QByteArray, reply);
        // Parsing happens outside decodes(), so a typo in a row's JSON fails the test instead of
        // passing as a refusal.
        const Json json = Json::parse(reply.toStdString());
        QVERIFY(!decodes([&] { MultiProfileConnectResponse::fromJson(json); }));
    }

    void legacyReply()
    {
        // Brace lists follow the Json library's rule: a list made up of string-keyed pairs becomes
        // an object, so "server" is an object, while the two plain strings under "fallback_chain"
        // become an array.
        Json reply = {
            {"server", {{"name", "Madrid 1"}, {"country", "ES"}, {"ip", "198.51.100.4"}, {"port", 51820}, {"public_key", "SK"}}},
            {"client", {{"tunnel_ip", "10.8.0.5/32"}, {"dns", "1.1.1.1"}, {"allowed_ips", "0.0.0.0/0"}}},
            {"connection_id", "c9"},
            {"fallback_chain", {"obfuscated_websocket", "standard"}},
            {"obfuscation", {{"method", "awg"}, {"params", {{"jc", 3}}}}},
        };
        const ConnectionConfig config = ConnectionConfig::fromJson(reply, "PRIV");
        // The record's own address drops the prefix length for display or comparison by address,
        // while the nested tunnel config keeps "/32".
        QCOMPARE(config.tunnelIp, QString("10.8.0.5"));
        QCOMPARE(config.tunnelConfig.tunnelIp, QString("10.8.0.5/32"));
        QCOMPARE(config.tunnelConfig.serverPort, 51820);
        QCOMPARE(config.tunnelConfig.persistentKeepalive, 25);
        QCOMPARE(config.fallbackChain, std::optional(QStringList{"obfuscated_websocket", "standard"}));
        // The legacy reply's values are the AmneziaWG step's.
        QCOMPARE(config.tunnelConfig.obfuscation, std::optional(AmneziaWgObfuscation{.junkPacketCount = 3}));

        // A number sent as text is refused, not converted, even this deep inside the optional
        // block.
        reply["obfuscation"]["params"]["jc"] = "3";
        QVERIFY(!decodes([&] { ConnectionConfig::fromJson(reply, ""); }));
        // The bad block is removed first, so the next refusal can come just from the non-string
        // entry in the fallback chain.
        reply.erase("obfuscation");
        reply["fallback_chain"] = {1};
        QVERIFY(!decodes([&] { ConnectionConfig::fromJson(reply, ""); }));
    }

    void statusReplyChecksOptionalTypes()
    {
        // Optional fields may be missing, but one that is present must have the right type. The
        // following lines each pair a valid "connected" with one bad optional, then break
        // "connected" itself.
        QVERIFY(ConnectionStatus::fromJson(Json{{"connected", true}, {"connected_at", "2026-03-14T09:26:53.589Z"}}).connected);
        QVERIFY(!decodes([] { ConnectionStatus::fromJson(Json{{"connected", true}, {"connected_at", "yesterday"}}); }));
        QVERIFY(!decodes([] { ConnectionStatus::fromJson(Json{{"connected", true}, {"bytes_sent", "12"}}); }));
        QVERIFY(!decodes([] { ConnectionStatus::fromJson(Json{{"connected", "yes"}}); }));
        // The duration is read from inside the "session" object, not from the top level of the
        // reply.
        QCOMPARE(DisconnectResult::fromJson(Json{{"session", {{"duration_seconds", 60}}}}).durationSeconds, std::optional<qint64>(60));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestConnectionRecords)
#include "tst_connection_records.moc"
