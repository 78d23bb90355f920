// The IPv6 and DNS defaults of the WireGuard text, and the checks that keep outside values from
// adding lines wg-quick would run as root.
#include "core/tunnel/engines/wireguard_engine.h"
#include "core/tunnel/wg_config_safety.h"
#include "test_program.h"

#include <QtTest>

using namespace lumora;
namespace safety = lumora::wg_config_safety;

namespace {
// Every field is set to an acceptable value, so a test that spoils one of them knows what caused
// the rejection.
TunnelConfig validConfig()
{
    TunnelConfig c;
    c.serverAddress = "vpn.example.net";
    c.serverPort = 51820;
    c.serverPublicKey = "SAziKncw02+4Jyx5pkWjIzkUFyGaY1zpmZhhymrVHUs=";
    c.privateKey = "WKz9qcGw4TW5uCE6jzpScPeUi7S0BLVX9AkerGIO973=";
    c.tunnelIp = "10.8.0.2/32";
    c.dns = "10.8.0.1";
    c.allowedIps = "0.0.0.0/0";
    c.persistentKeepalive = 25;
    return c;
}
} // namespace

// Two checks are tested side by side: rejectReason looks at the fields of a config,
// isKnownConfigText at the finished text. The bad values go through both, so either one has to
// catch them without the other.
class TestWgConfigSafety : public QObject {
    Q_OBJECT
private slots:
    void allowedIpsWithIpv6_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // An empty value stands for all traffic of both address families.
        QTest::newRow("empty") << "" << "0.0.0.0/0, ::/0";
        QTest::newRow("ipv4 only") << "0.0.0.0/0" << "0.0.0.0/0, ::/0";
        // The input is trimmed, and ::/0 is not added a second time.
        QTest::newRow("already has ::/0") << " 0.0.0.0/0, ::/0 " << "0.0.0.0/0, ::/0";
        // Even a narrow IPv4 range gets ::/0 appended.
        QTest::newRow("surrounding spaces") << "  10.0.0.0/8  " << "10.0.0.0/8, ::/0";
    }
    void allowedIpsWithIpv6()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(safety::allowedIpsWithIpv6(input), expected);
    }

    void dnsWithFallback_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // A value of blanks only counts as missing and gets the fallback; a real address is just
        // trimmed.
        QTest::newRow("blanks") << "   " << "1.1.1.1";
        QTest::newRow("padded") << "  10.8.0.1 " << "10.8.0.1";
    }
    void dnsWithFallback()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(safety::dnsWithFallback(input), expected);
    }

    void configTextIsTheTenLines()
    {
        const QString text = WireGuardEngine::buildWgQuickConfig(validConfig());
        QCOMPARE(text, QString("[Interface]\n"
                               "PrivateKey = WKz9qcGw4TW5uCE6jzpScPeUi7S0BLVX9AkerGIO973=\n"
                               "Address = 10.8.0.2/32\n"
                               "DNS = 10.8.0.1\n"
                               "\n"
                               "[Peer]\n"
                               "PublicKey = SAziKncw02+4Jyx5pkWjIzkUFyGaY1zpmZhhymrVHUs=\n"
                               "Endpoint = vpn.example.net:51820\n"
                               "AllowedIPs = 0.0.0.0/0, ::/0\n"
                               "PersistentKeepalive = 25\n"));
        // The builder and the text check have to agree: a new or reordered line in one needs the
        // same change in the other.
        QVERIFY(safety::isKnownConfigText(text));
        QVERIFY(!safety::rejectReason(validConfig()));
    }

    void rejectsValuesThatCouldInjectLines_data()
    {
        // The field travels as a name because each row spoils a different member; the test body
        // maps it back.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("line feed in dns") << "dns" << "1.1.1.1\nPostUp = touch /tmp/owned";
        QTest::newRow("line feed in address") << "tunnelIp" << "10.8.0.2/32\nPostUp = id";
        QTest::newRow("line feed in allowed") << "allowedIps" << "0.0.0.0/0\nPostUp = id";
        // A lone carriage return is refused just like a line feed.
        QTest::newRow("carriage return in server") << "serverAddress" << "vpn.example.net\rPostUp = id";
        QTest::newRow("shell in server") << "serverAddress" << "$(id)";
        QTest::newRow("short key") << "privateKey" << "AAAA";
        QTest::newRow("missing private key") << "privateKey" << "";
        QTest::newRow("key with a line") << "serverPublicKey" << "SAziKncw02+4Jyx5pkWjIzkUFyGaY1zpmZhhymrVHUs=\nPostUp = id";
        // The form is right but 300 does not fit into an octet, so the address has to be parsed
        // and not just matched by its characters.
        QTest::newRow("address not parsable") << "tunnelIp" << "10.8.0.300/32";
        // An IPv4 prefix ends at 32.
        QTest::newRow("prefix too long") << "allowedIps" << "10.0.0.0/33";
        QTest::newRow("dns not an address") << "dns" << "resolver.example";
    }
    void rejectsValuesThatCouldInjectLines()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        TunnelConfig c = validConfig();
        // A name missing from this chain would leave the config valid, and the first check below
        // would then fail, so a mistyped row cannot pass unnoticed.
        if (field == "dns") c.dns = value;
        else if (field == "tunnelIp") c.tunnelIp = value;
        else if (field == "allowedIps") c.allowedIps = value;
        else if (field == "serverAddress") c.serverAddress = value;
        else if (field == "privateKey") c.privateKey = value;
        else if (field == "serverPublicKey") c.serverPublicKey = value;
        QVERIFY(safety::rejectReason(c).has_value());
        // The text is built in spite of the rejection, to show that the second check refuses it by
        // itself.
        QVERIFY(!safety::isKnownConfigText(WireGuardEngine::buildWgQuickConfig(c)));
    }

    void rejectsPortsOutOfRange_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("keepalive");
        // The valid ports are 1 to 65535, so the first two rows sit just outside each end. Each
        // row keeps its other number valid.
        QTest::newRow("port 0") << 0 << 25;
        QTest::newRow("port 65536") << 65536 << 25;
        QTest::newRow("negative keepalive") << 51820 << -1;
    }
    void rejectsPortsOutOfRange()
    {
        QFETCH(int, port);
        QFETCH(int, keepalive);
        TunnelConfig c = validConfig();
        c.serverPort = port;
        c.persistentKeepalive = keepalive;
        QVERIFY(safety::rejectReason(c).has_value());
        QVERIFY(!safety::isKnownConfigText(WireGuardEngine::buildWgQuickConfig(c)));
    }

    void textCheckAcceptsOnlyTheKnownLines()
    {
        const QString good = WireGuardEngine::buildWgQuickConfig(validConfig());
        // A line too many at the end is refused even though all the lines before it are the known
        // ones.
        QVERIFY(!safety::isKnownConfigText(good + "PostUp = id\n"));
        // Here the number of lines stays the same, so counting them would not be enough. The copy
        // is needed because replace changes the string in place.
        QVERIFY(!safety::isKnownConfigText(QString(good).replace("DNS = 10.8.0.1", "PostUp = id")));
        // Dropping the last character removes the final line feed, and the text no longer counts
        // as complete.
        QVERIFY(!safety::isKnownConfigText(good.chopped(1)));
        TunnelConfig ipv6 = validConfig();
        // The checks must not be too strict either: a list with an IPv4 and an IPv6 address, and a
        // numeric server address, have to pass both.
        ipv6.tunnelIp = "10.8.0.2/32, fd00::2/128";
        ipv6.serverAddress = "203.0.113.7";
        QVERIFY(!safety::rejectReason(ipv6));
        QVERIFY(safety::isKnownConfigText(WireGuardEngine::buildWgQuickConfig(ipv6)));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestWgConfigSafety)
#include "tst_wg_config_safety.moc"
