// The Xray client document: members in their fixed order, with and without the HTTP proxy and
// the statistics API.
#include "core/tunnel/engines/xray_config_builder.h"
#include "test_program.h"

#include <QtTest>

using namespace lumora;
using nlohmann::ordered_json;

namespace {
// Works as an order check because ordered_json keeps members as they were inserted. The plain json
// type sorts its keys and would hide a change of order.
std::vector<std::string> keysOf(const ordered_json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// The server address and the TLS name are different hosts, so a builder that swapped the two would
// be caught. The ports are passed by field name, which keeps them from being confused with each
// other.
ordered_json build(std::optional<int> http, std::optional<int> api)
{
    return XrayConfigBuilder::buildClientConfig("edge.example.net", 443, "cdn.example.org",
                                                "b831381d-6324-4d53-ad4f-8cda48b30811", "/ws",
                                                {.localHttpPort = http, .apiPort = api});
}
} // namespace

class TestXrayConfigBuilder : public QObject {
    Q_OBJECT
private slots:
    void fullDocumentIsWrittenMemberByMemberInOrder()
    {
        // The pieces join into one literal, compared with the compact dump. A member that is
        // moved, added, dropped or written as another JSON type therefore fails the test.
        const std::string expected = R"({"log":{"loglevel":"warning"},"inbounds":[)"
            R"({"tag":"socks-in","port":10808,"listen":"127.0.0.1","protocol":"socks","settings":{"udp":true},)"
            R"("sniffing":{"enabled":true,"destOverride":["http","tls"]}},)"
            R"({"tag":"http-in","port":10809,"listen":"127.0.0.1","protocol":"http"},)"
            R"({"tag":"api-in","port":10810,"listen":"127.0.0.1","protocol":"dokodemo-door","settings":{"address":"127.0.0.1"}}],)"
            R"("outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"edge.example.net","port":443,)"
            R"("users":[{"id":"b831381d-6324-4d53-ad4f-8cda48b30811","encryption":"none"}]}]},)"
            R"("streamSettings":{"network":"ws","wsSettings":{"path":"/ws"},"security":"tls",)"
            R"("tlsSettings":{"serverName":"cdn.example.org","allowInsecure":false}}},)"
            R"({"protocol":"freedom","tag":"direct"}],)"
            R"("routing":{"rules":[{"type":"field","inboundTag":["api-in"],"outboundTag":"api"},)"
            R"({"type":"field","ip":["geoip:private"],"outboundTag":"direct"}]},)"
            R"("api":{"tag":"api","services":["StatsService"]},"stats":{},)"
            R"("policy":{"system":{"statsInboundUplink":true,"statsInboundDownlink":true}}})";
        QCOMPARE(build(10809, 10810).dump(), expected);
    }

    // There is no row with both ports, since the full document above covers that case.
    void optionalPartsFollowTheNamedArguments_data()
    {
        QTest::addColumn<bool>("http");
        QTest::addColumn<bool>("api");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("inboundTags");
        QTest::addColumn<int>("rules");
        const QStringList base{"log", "inbounds", "outbounds", "routing"};
        // The one remaining rule is the one that sends private addresses out directly. The HTTP
        // proxy adds an inbound but no rule, so its row also expects 1.
        QTest::newRow("neither") << false << false << base << QStringList{"socks-in"} << 1;
        QTest::newRow("http only") << true << false << base << QStringList{"socks-in", "http-in"} << 1;
        // The API adds in four places: three members at the end of the document, one inbound, and
        // one more rule, which makes 2.
        QTest::newRow("api only") << false << true << (base + QStringList{"api", "stats", "policy"})
                                  << QStringList{"socks-in", "api-in"} << 2;
    }
    void optionalPartsFollowTheNamedArguments()
    {
        QFETCH(bool, http);
        QFETCH(bool, api);
        QFETCH(QStringList, members);
        QFETCH(QStringList, inboundTags);
        QFETCH(int, rules);
        const ordered_json doc = build(http ? std::optional(10809) : std::nullopt, api ? std::optional(10810) : std::nullopt);
        QStringList keys;
        for (const auto& k : keysOf(doc))
            keys << QString::fromStdString(k);
        QCOMPARE(keys, members);
        QStringList tags;
        for (const auto& inbound : doc["inbounds"])
            tags << QString::fromStdString(inbound["tag"].get<std::string>());
        QCOMPARE(tags, inboundTags);
        QCOMPARE(int(doc["routing"]["rules"].size()), rules);
        if (api)
            QCOMPARE(doc["routing"]["rules"][0]["outboundTag"], "api");
        // Guards the JSON types: a port written as "443" or a flag written as "false" would be
        // text, not the number and boolean expected here.
        QVERIFY(doc["outbounds"][0]["settings"]["vnext"][0]["port"].is_number_integer());
        QVERIFY(doc["outbounds"][0]["streamSettings"]["tlsSettings"]["allowInsecure"].is_boolean());
    }
};

LUMORA_TEST_GUILESS_MAIN(TestXrayConfigBuilder)
#include "tst_xray_config_builder.moc"
