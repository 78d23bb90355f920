// The obfuscated wire form of WireGuard's four messages and back: which datagram is which, the
// types and prefixes on the wire, MACs over the wire form for the receiver, junk counts and
// lengths, and handshakes whose mac1 was made for the plain form being dropped.
#include "core/platform/linux/amneziawg_framing.h"
#include "core/platform/linux/wireguard_macs.h"
#include "test_program.h"

#include <QtEndian>
#include <QtTest>

#include <openssl/rand.h>

using namespace lumora;
using Message = AmneziaWgFraming::Message;

Q_DECLARE_METATYPE(AmneziaWgFraming::Message)

namespace {
QByteArray framingRandom(int size)
{
    QByteArray out(size, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), size);
    return out;
}

const AmneziaWgObfuscation framingValues{.junkPacketCount = 5,
                                          .junkPacketMinSize = 30,
                                          .junkPacketMaxSize = 900,
                                          .initPacketJunkSize = 77,
                                          .responsePacketJunkSize = 41,
                                          .initPacketMagicHeader = 0x10203040,
                                          .responsePacketMagicHeader = 1181372331,
                                          .underloadPacketMagicHeader = 7,
                                          .transportPacketMagicHeader = 0xfffffffe};

QByteArray withType(QByteArray datagram, qsizetype at, quint32 type)
{
    qToLittleEndian(type, datagram.data() + at);
    return datagram;
}

// A plain WireGuard message as the interface sends it: its type, random contents, mac1 for
// `receiver`, no mac2.
QByteArray plainMessage(Message kind, const WireGuardMacs& receiver, int transportSize = 128)
{
    const int size = kind == Message::transport ? transportSize : AmneziaWgFraming::plainSize(kind);
    QByteArray message = withType(framingRandom(size), 0, AmneziaWgFraming::plainType(kind));
    if (kind == Message::initiation || kind == Message::response)
        receiver.stamp(message);
    return message;
}
} // namespace

class TestAmneziaWgFraming : public QObject {
    Q_OBJECT
private slots:
    void plainKinds_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<Message>("kind");
        QTest::newRow("initiation") << withType(framingRandom(148), 0, 1) << Message::initiation;
        QTest::newRow("response") << withType(framingRandom(92), 0, 2) << Message::response;
        QTest::newRow("cookie reply") << withType(framingRandom(64), 0, 3) << Message::cookieReply;
        QTest::newRow("transport") << withType(framingRandom(1452), 0, 4) << Message::transport;
        QTest::newRow("keepalive") << withType(framingRandom(32), 0, 4) << Message::transport;
        QTest::newRow("initiation of the wrong size") << withType(framingRandom(149), 0, 1) << Message::unknown;
        QTest::newRow("transport too short") << withType(framingRandom(31), 0, 4) << Message::unknown;
        QTest::newRow("type 5") << withType(framingRandom(148), 0, 5) << Message::unknown;
        QTest::newRow("three bytes") << QByteArray(3, '\1') << Message::unknown;
    }

    void plainKinds()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(Message, kind);
        QCOMPARE(AmneziaWgFraming::plainKind(datagram), kind);
    }

    void wireKinds_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<Message>("kind");
        const AmneziaWgObfuscation& v = framingValues;
        QTest::newRow("initiation: s1 + 148 with h1 at s1")
            << withType(framingRandom(77 + 148), 77, quint32(v.initPacketMagicHeader)) << Message::initiation;
        QTest::newRow("response: s2 + 92 with h2 at s2")
            << withType(framingRandom(41 + 92), 41, quint32(v.responsePacketMagicHeader)) << Message::response;
        QTest::newRow("cookie reply: 64 with h3") << withType(framingRandom(64), 0, 7) << Message::cookieReply;
        QTest::newRow("transport: h4 first") << withType(framingRandom(1452), 0, 0xfffffffe) << Message::transport;
        QTest::newRow("plain initiation") << withType(framingRandom(148), 0, 1) << Message::unknown;
        QTest::newRow("plain response") << withType(framingRandom(92), 0, 2) << Message::unknown;
        QTest::newRow("plain transport") << withType(framingRandom(200), 0, 4) << Message::unknown;
        QTest::newRow("h1 at the start instead of at s1")
            << withType(framingRandom(77 + 148), 0, quint32(v.initPacketMagicHeader)) << Message::unknown;
        QTest::newRow("initiation one byte short")
            << withType(framingRandom(76 + 148), 76, quint32(v.initPacketMagicHeader)) << Message::unknown;
        QTest::newRow("h3 in a datagram that is not 64 bytes") << withType(framingRandom(65), 0, 7) << Message::unknown;
        QTest::newRow("short datagram with h4") << withType(framingRandom(31), 0, 0xfffffffe) << Message::unknown;
        QTest::newRow("empty") << QByteArray() << Message::unknown;
    }

    void wireKinds()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(Message, kind);
        QCOMPARE(AmneziaWgFraming(framingValues).wireKind(datagram), kind);
    }

    void roundTrips_data()
    {
        QTest::addColumn<Message>("kind");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<quint32>("wireType");
        QTest::newRow("initiation") << Message::initiation << 77 << quint32(framingValues.initPacketMagicHeader);
        QTest::newRow("response") << Message::response << 41 << quint32(framingValues.responsePacketMagicHeader);
        QTest::newRow("cookie reply") << Message::cookieReply << 0 << quint32(framingValues.underloadPacketMagicHeader);
        QTest::newRow("transport") << Message::transport << 0 << quint32(framingValues.transportPacketMagicHeader);
    }

    // Out: the type replaced, mac1 over the wire form, the prefix in front. Back: the receiver
    // gets the plain form with a mac1 it accepts and no mac2.
    void roundTrips()
    {
        QFETCH(Message, kind);
        QFETCH(int, prefix);
        QFETCH(quint32, wireType);
        const WireGuardMacs receiver(framingRandom(32));
        const AmneziaWgFraming framing(framingValues);
        const QByteArray plain = plainMessage(kind, receiver);
        const bool handshake = kind == Message::initiation || kind == Message::response;

        const QByteArray wire = framing.obfuscated(kind, plain, receiver);
        QCOMPARE(wire.size(), prefix + plain.size());
        QCOMPARE(framing.wireKind(wire), kind);
        QCOMPARE(AmneziaWgFraming::plainKind(wire), Message::unknown);
        QCOMPARE(qFromLittleEndian<quint32>(wire.constData() + prefix), wireType);
        const QByteArrayView body = framing.body(kind, wire);
        QCOMPARE(body.sliced(4, plain.size() - 36), QByteArrayView(plain).sliced(4, plain.size() - 36));
        if (handshake) {
            QVERIFY(receiver.hasValidMac1(body));
            // The wire type is covered: the same bytes with the plain type do not pass.
            QByteArray asPlain = body.toByteArray();
            asPlain.replace(0, 4, plain.first(4));
            QVERIFY(!receiver.hasValidMac1(asPlain));
        } else {
            QCOMPARE(body.sliced(4), QByteArrayView(plain).sliced(4));
        }

        const auto back = framing.plain(kind, wire, receiver);
        QVERIFY(back.has_value());
        QCOMPARE(back->toHex(), plain.toHex());
    }

    // A peer that computes mac1 the plain way (type 1 or 2 in the covered bytes) is not answered.
    void handshakesWithPlainMac1AreDropped_data()
    {
        QTest::addColumn<Message>("kind");
        QTest::newRow("initiation") << Message::initiation;
        QTest::newRow("response") << Message::response;
    }

    void handshakesWithPlainMac1AreDropped()
    {
        QFETCH(Message, kind);
        const WireGuardMacs receiver(framingRandom(32));
        const AmneziaWgFraming framing(framingValues);
        const QByteArray plain = plainMessage(kind, receiver);
        QByteArray wire = framingRandom(framing.prefixSize(kind)) + plain;
        qToLittleEndian(framing.wireType(kind), wire.data() + framing.prefixSize(kind));
        QCOMPARE(framing.wireKind(wire), kind);
        QVERIFY(!framing.plain(kind, wire, receiver).has_value());
        QVERIFY(!framing.plain(kind, framing.obfuscated(kind, plain, WireGuardMacs(framingRandom(32))), receiver));
    }

    // The cookie's mac2 covers the wire form too.
    void mac2CoversTheWireForm()
    {
        const WireGuardMacs receiver(framingRandom(32));
        const AmneziaWgFraming framing(framingValues);
        const QByteArray cookie = framingRandom(16);
        const QByteArray wire = framing.obfuscated(Message::initiation, plainMessage(Message::initiation, receiver),
                                                   receiver, cookie);
        const QByteArrayView body = framing.body(Message::initiation, wire);
        QCOMPARE(body.last(16).toByteArray().toHex(), WireGuardMacs::mac2(cookie, body).toHex());
    }

    void junk_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("smallest");
        QTest::addColumn<int>("largest");
        QTest::newRow("none") << 0 << 40 << 70;
        QTest::newRow("the defaults") << 4 << 40 << 70;
        QTest::newRow("one length only") << 3 << 100 << 100;
        QTest::newRow("empty datagrams") << 2 << 0 << 0;
        QTest::newRow("the most") << 128 << 0 << 1280;
    }

    void junk()
    {
        QFETCH(int, count);
        QFETCH(int, smallest);
        QFETCH(int, largest);
        AmneziaWgObfuscation values = framingValues;
        values.junkPacketCount = count;
        values.junkPacketMinSize = smallest;
        values.junkPacketMaxSize = largest;
        const QList<QByteArray> junk = AmneziaWgFraming(values).junk();
        QCOMPARE(junk.size(), count);
        QSet<int> lengths;
        for (const QByteArray& datagram : junk) {
            QVERIFY2(datagram.size() >= smallest && datagram.size() <= largest, qPrintable(QString::number(datagram.size())));
            lengths << int(datagram.size());
        }
        if (count == 128)
            QVERIFY(lengths.size() > 64);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestAmneziaWgFraming)
#include "tst_amneziawg_framing.moc"
