// The handshake MACs and cookie replies: BLAKE2s against RFC 7693's vector, mac1 against a
// computation made here straight from the definition with OpenSSL's own calls, mac2 from a
// cookie, and cookie replies that open only for the mac1 they answer.
#include "core/platform/linux/blake2s.h"
#include "core/platform/linux/wireguard_macs.h"
#include "test_program.h"

#include <QtEndian>
#include <QtTest>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

using namespace lumora;

namespace {
// Random bytes from OpenSSL, so a test cannot pass by relying on one fixed key or message. The
// array is given its full size first because RAND_bytes writes straight into its storage.
QByteArray macsRandom(int size)
{
    QByteArray out(size, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), size);
    return out;
}

// Unkeyed BLAKE2s-256 through OpenSSL's one-shot digest call, kept apart from the Blake2s class so
// that the expected values do not come from the code under test.
QByteArray digestOf(const QByteArray& data)
{
    unsigned char out[32];
    unsigned int size = 0;
    EVP_Digest(data.constData(), size_t(data.size()), out, &size, EVP_blake2s256(), nullptr);
    return QByteArray(reinterpret_cast<char*>(out), int(size));
}

// Keyed BLAKE2s-128 by hand: EVP_MAC "BLAKE2SMAC" with the output size set.
QByteArray keyedDigestOf(const QByteArray& key, const QByteArray& data)
{
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "BLAKE2SMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    // A BLAKE2s output of 16 bytes is not the first half of a 32-byte one, because the output
    // length enters the hash's starting state. The size must therefore be set before init and not
    // cut afterwards.
    size_t size = 16;
    // The parameter holds the address of size, not a copy, so that variable has to stay alive
    // until EVP_MAC_init has read it.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t("size", &size), OSSL_PARAM_construct_end()};
    unsigned char out[16];
    size_t written = 0;
    EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()), params);
    EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
    EVP_MAC_final(ctx, out, &written, sizeof out);
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return QByteArray(reinterpret_cast<char*>(out), int(written));
}

// Random bytes with a chosen type in the first four, little-endian: 0x5ca1ab1e becomes 1e ab a1
// 5c. The size must be at least 4. The tail is random too, so a test can tell whether stamp really
// wrote the MAC fields.
QByteArray handshakeOfSize(int size, quint32 type)
{
    QByteArray message = macsRandom(size);
    qToLittleEndian(type, message.data());
    return message;
}
} // namespace

// Keys, messages and cookies are new on each run, so their expected MACs are recomputed by the
// helpers above; only the plain BLAKE2s vectors are fixed text.
class TestWireGuardMacs : public QObject {
    Q_OBJECT
private slots:
    void blake2sVectors()
    {
        QCOMPARE(Blake2s::hash("abc").toHex(), QByteArray("508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982"));
        QCOMPARE(Blake2s::hash("").toHex(), QByteArray("69217a3079908094e11121d042354a7c1f55b6482ca1a51e1b250dfd1ed0eef9"));
        // The two-part form must equal hashing the joined bytes, with no separator or length
        // between the parts.
        QCOMPARE(Blake2s::hash("mac1----", "abc"), Blake2s::hash("mac1----abc"));
        // BLAKE2s takes keys of up to 32 bytes. No key and a 33-byte key both give an empty
        // result, not a MAC under a shortened key.
        QVERIFY(Blake2s::mac({}, "abc").isEmpty());
        QVERIFY(Blake2s::mac(QByteArray(33, 'k'), "abc").isEmpty());
    }

    void mac1FollowsTheDefinition_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<quint32>("type");
        QTest::newRow("initiation") << 148 << 1u;
        QTest::newRow("response") << 92 << 2u;
        // A type other than 1 or 2 must change nothing but the covered bytes: the layout follows
        // from the message size, not from the type.
        QTest::newRow("initiation with a server's type") << 148 << 0x5ca1ab1eu;
        QTest::newRow("response with a server's type") << 92 << 0xdeadbeefu;
    }

    // mac1 = keyed BLAKE2s-128(key = BLAKE2s-256("mac1----" ‖ receiver's key), message up to mac1).
    void mac1FollowsTheDefinition()
    {
        QFETCH(int, size);
        QFETCH(quint32, type);
        const QByteArray receiver = macsRandom(32);
        const WireGuardMacs macs(receiver);
        QByteArray message = handshakeOfSize(size, type);
        // The last 32 bytes are mac1 and then mac2, so mac1 covers 148 - 32 = 116 bytes of an
        // initiation and 92 - 32 = 60 of a response.
        const QByteArray expected = keyedDigestOf(digestOf("mac1----" + receiver), message.first(size - 32));
        QCOMPARE(expected.size(), 16);
        QCOMPARE(macs.mac1(message).toHex(), expected.toHex());

        macs.stamp(message);
        QCOMPARE(message.size(), size);
        QCOMPARE(message.sliced(size - 32, 16).toHex(), expected.toHex());
        // With no cookie given, stamp must write zeros over the random bytes that filled mac2.
        QCOMPARE(message.last(16), QByteArray(16, '\0'));
        QVERIFY(macs.hasValidMac1(message));
        QCOMPARE(macs.cookieKey().toHex(), digestOf("cookie--" + receiver).toHex());

        // Another receiver, or any covered byte changed (the type included), fails mac1; mac2 is
        // not covered.
        QVERIFY(!WireGuardMacs(macsRandom(32)).hasValidMac1(message));
        QByteArray changed = message;
        changed[0] = char(changed[0] ^ 1);
        QVERIFY(!macs.hasValidMac1(changed));
        // Start again from the stamped message, otherwise the changed type byte would still fail
        // mac1 and hide the result for mac2.
        changed = message;
        changed[size - 1] = char(changed[size - 1] ^ 1);
        QVERIFY(macs.hasValidMac1(changed));
    }

    // mac2 = keyed BLAKE2s-128(cookie, message up to mac2), once a cookie is in force.
    void mac2FromACookie()
    {
        const WireGuardMacs macs(macsRandom(32));
        const QByteArray cookie = macsRandom(16);
        QByteArray message = handshakeOfSize(148, 1);
        macs.stamp(message, cookie);
        QVERIFY(macs.hasValidMac1(message));
        // mac2 covers 148 - 16 = 132 bytes, and these include mac1 at 116 to 131. So mac1 has to
        // be in place before mac2 is computed.
        QCOMPARE(message.last(16).toHex(), keyedDigestOf(cookie, message.first(132)).toHex());
    }

    void cookieReplies_data()
    {
        QTest::addColumn<bool>("sameMac1");
        QTest::addColumn<bool>("sameKey");
        QTest::addColumn<bool>("opens");
        QTest::newRow("the mac1 it answers") << true << true << true;
        QTest::newRow("another mac1") << false << true << false;
        QTest::newRow("another sender's key") << true << false << false;
    }

    void cookieReplies()
    {
        QFETCH(bool, sameMac1);
        QFETCH(bool, sameKey);
        QFETCH(bool, opens);
        const QByteArray server = macsRandom(32);
        const WireGuardMacs toServer(server);
        const QByteArray mac1 = macsRandom(16), cookie = macsRandom(16);
        const QByteArray reply =
            CookieReply::seal(3, macsRandom(4), macsRandom(24), cookie, toServer.cookieKey(), mac1);
        // In WireGuard's layout this is 4 bytes of type and reserved zeros, 4 of receiver index,
        // 24 of nonce, 16 of encrypted cookie and 16 of tag, 64 in all.
        QCOMPARE(reply.size(), CookieReply::size);
        QCOMPARE(qFromLittleEndian<quint32>(reply.constData()), 3u);
        // Only one input differs in each failing row, so a refusal can be put down to the key or
        // to the mac1 alone.
        const QByteArray key = sameKey ? toServer.cookieKey() : WireGuardMacs(macsRandom(32)).cookieKey();
        const auto opened = CookieReply::open(reply, key, sameMac1 ? mac1 : macsRandom(16));
        QCOMPARE(opened.has_value(), opens);
        if (opens)
            QCOMPARE(*opened, cookie);
        // One byte short of 64, with the right key and mac1, so the length alone must be enough to
        // refuse it.
        QVERIFY(!CookieReply::open(reply.first(63), toServer.cookieKey(), mac1));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestWireGuardMacs)
#include "tst_wireguard_macs.moc"
