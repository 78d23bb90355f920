// The root side reads the engine's text back value by value; anything but the ten known lines
// with well-formed values is refused, since those values become command arguments.
#include "core/platform/linux/wireguard_settings.h"
#include "test_program.h"

#include <QtTest>

using namespace lumora;

namespace {
// Builds the engine's configuration text from a few parameters and gives it to
// WireGuardSettings::parse. One test reads every value back and tries the spellings of an IPv6
// endpoint; the other goes through texts that each spoil one thing and expects the same error code
// for all. Both keys are fixed test values, so the parsed result can be compared exactly.
const QString privateKey = "yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=";
const QString publicKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

// The defaults form a valid text, so a row that changes one argument is refused for that argument
// alone. Values go in unescaped, which lets a row put a line break inside one.
QString text(const QString& address = "10.8.0.2/32", const QString& dns = "10.8.0.1",
             const QString& endpoint = "vpn.example.com:51820", const QString& allowed = "0.0.0.0/0, ::/0")
{
    return "[Interface]\nPrivateKey = " + privateKey + "\nAddress = " + address + "\nDNS = " + dns
        + "\n\n[Peer]\nPublicKey = " + publicKey + "\nEndpoint = " + endpoint + "\nAllowedIPs = " + allowed
        + "\nPersistentKeepalive = 25\n";
}
} // namespace

class TestWireGuardSettings : public QObject {
    Q_OBJECT
private slots:
    void readsTheValues()
    {
        const auto parsed = WireGuardSettings::parse(text("10.8.0.2/32, fd00::2/128", "10.8.0.1, fd00::1",
                                                          "[2001:db8::1]:443", "10.0.0.0/8, ::/0"));
        QVERIFY2(parsed.isSuccess(), qPrintable(parsed.isFailure() ? parsed.error().message : QString()));
        const WireGuardSettings& s = parsed.data();
        QCOMPARE(s.privateKey, privateKey);
        QCOMPARE(s.addresses, QStringList({"10.8.0.2/32", "fd00::2/128"}));
        QCOMPARE(s.dnsServers, QStringList({"10.8.0.1", "fd00::1"}));
        QCOMPARE(s.peerPublicKey, publicKey);
        QCOMPARE(s.endpointHost, QString("2001:db8::1"));
        QCOMPARE(s.endpointPort, 443);
        QCOMPARE(s.endpoint(), QString("[2001:db8::1]:443"));
        QCOMPARE(s.allowedIps, QStringList({"10.0.0.0/8", "::/0"}));
        QCOMPARE(s.persistentKeepalive, 25);
        // The engine writes an IPv6 server address as given, without brackets.
        QVERIFY(s.isEndpoint("2001:db8::1:443"));
        // Same address, other port: the port has to match too.
        QVERIFY(!s.isEndpoint("[2001:db8::1]:444"));
        // Without brackets the last colon separates the port: 2001:db8::1:443 is read as host
        // 2001:db8::1 and port 443, and is written back with brackets.
        const auto bare = WireGuardSettings::parse(text("10.8.0.2/32", "10.8.0.1", "2001:db8::1:443"));
        QVERIFY(bare.isSuccess());
        QCOMPARE(bare.data().endpoint(), QString("[2001:db8::1]:443"));
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("config");
        const QString good = text();
        // The hook takes the place of a known line, so the number of lines stays right and a count
        // alone would not catch it.
        QTest::newRow("a hook line instead of a known one")
            << QString(good).replace("PersistentKeepalive = 25", "PostUp = rm -rf /");
        QTest::newRow("a hook line added") << good + "PreUp = id\n";
        // The address line ends early and "PostUp = id" becomes a line of its own.
        QTest::newRow("a line feed inside a value") << text("10.8.0.2/32\nPostUp = id");
        QTest::newRow("a carriage return inside a value") << text("10.8.0.2/32\rPostUp = id");
        QTest::newRow("an unknown key") << QString(good).replace("PersistentKeepalive = 25", "Table = off");
        // Only the last line feed is cut off; all the values are still well formed.
        QTest::newRow("no final line feed") << good.chopped(1);
        // As a command argument, "-6" would be taken for an option and not for an address.
        QTest::newRow("a value that reads as an option") << text("-6");
        QTest::newRow("a scoped address") << text("fe80::1%eth0/64");
        // An IPv4 prefix has at most 32 bits.
        QTest::newRow("a prefix too long") << text("10.8.0.2/33");
        QTest::newRow("a DNS name instead of a server address") << text("10.8.0.2/32", "dns.example.com");
        QTest::newRow("a port out of range") << text("10.8.0.2/32", "10.8.0.1", "vpn.example.com:70000");
        // Brackets are for IPv6 literals only.
        QTest::newRow("a bracketed host name") << text("10.8.0.2/32", "10.8.0.1", "[vpn.example.com]:443");
        QTest::newRow("a host with a space") << text("10.8.0.2/32", "10.8.0.1", "vpn example.com:443");
        QTest::newRow("an empty range list") << text("10.8.0.2/32", "10.8.0.1", "vpn.example.com:51820", "");
        // 42 characters plus "!=" keep the 44 of a real key, so the length is right and only the
        // "!" is outside the base64 alphabet.
        QTest::newRow("a broken key") << QString(good).replace(privateKey, privateKey.left(42) + "!=");
        QTest::newRow("a section name with extra text") << QString(good).replace("[Peer]", "[Peer] x");
    }

    void refuses()
    {
        QFETCH(QString, config);
        const auto parsed = WireGuardSettings::parse(config);
        QVERIFY(parsed.isFailure());
        // The code is compared as well, so a failure of some other kind doesn't count as a
        // refusal.
        QCOMPARE(parsed.error().code, QString("INVALID_CONFIG"));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestWireGuardSettings)
#include "tst_wireguard_settings.moc"
