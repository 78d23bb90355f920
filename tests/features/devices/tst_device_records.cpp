// Decoding rules, value equality, hashing, text forms and JSON writers of the device records.
#include "features/devices/data/device_dto.h"
#include "test_program.h"

#include <QSet>
#include <QtTest>

using namespace lumora;

namespace {
// Text that is not JSON and JSON the record refuses both become nullopt, so the tables can treat
// "unreadable" as one outcome. Other exception types still escape and fail the test.
std::optional<DeviceDto> decode(const QString& text)
{
    try {
        return DeviceDto::fromJson(Json::parse(text.toStdString()));
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// The object is left open on purpose: device() appends more members and the closing brace. It
// holds the four keys id, name, platform and public_key.
const char* base = R"({"id": "d1", "name": "Laptop", "platform": "macOS", "public_key": "pk=")";

// The extra text must be empty or begin with a comma. For example, device("") closes the object at
// once, while a rest of , "is_active": false adds a fifth member.
QString device(const QString& rest)
{
    return QString(base) + rest + "}";
}
} // namespace

class TestDeviceRecords : public QObject {
    Q_OBJECT
private slots:
    void decoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("isActive");
        QTest::addColumn<bool>("hasConnection");
        QTest::addColumn<qint64>("bandwidth"); // -1: none

        // An absent flag and an explicit null are treated alike, and both mean active; only a real
        // false turns the device off.
        QTest::newRow("is_active absent reads true") << device("") << true << true << false << qint64(-1);
        QTest::newRow("is_active null reads true") << device(R"(, "is_active": null)") << true << true << false << qint64(-1);
        QTest::newRow("is_active false") << device(R"(, "is_active": false)") << true << false << false << qint64(-1);
        QTest::newRow("connection null") << device(R"(, "connection": null)") << true << true << false << qint64(-1);
        // A fractional bandwidth is cut, not rounded: 12.7 becomes 12, where rounding would give
        // 13.
        QTest::newRow("bandwidth 12.7 reads 12")
            << device(R"(, "connection": {"connected": true, "bandwidth_mbps": 12.7})") << true << true << true << qint64(12);
        QTest::newRow("bandwidth integer") << device(R"(, "connection": {"connected": false, "bandwidth_mbps": 40})")
                                           << true << true << true << qint64(40);
        // The connection object may be left out or null, but once present it needs its connected
        // flag. A bad connection rejects the whole device instead of being dropped from it.
        QTest::newRow("connection without connected")
            << device(R"(, "connection": {"server_name": "Madrid"})") << false << false << false << qint64(-1);
        QTest::newRow("connection not an object") << device(R"(, "connection": "yes")") << false << false << false << qint64(-1);
        // Numbers are not parsed out of text, so "12" is refused although 12 would be accepted.
        QTest::newRow("bandwidth as text")
            << device(R"(, "connection": {"connected": true, "bandwidth_mbps": "12"})") << false << false << false << qint64(-1);
        QTest::newRow("public_key missing") << R"({"id": "d1", "name": "n", "platform": "p"})" << false << false << false
                                            << qint64(-1);
        QTest::newRow("id a number") << R"({"id": 1, "name": "n", "platform": "p", "public_key": "k"})" << false << false
                                     << false << qint64(-1);
    }
    void decoding()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const auto read = decode(json);
        QCOMPARE(read.has_value(), readable);
        // An unreadable row holds no record to look into, and its remaining columns are mere
        // fillers, so the test stops here.
        if (!readable)
            return;
        QTEST(read->isActive, "isActive");
        QTEST(read->connection.has_value(), "hasConnection");
        QFETCH(qint64, bandwidth);
        // The bandwidth is compared only when there is a connection. A connection without one
        // would read as -1, matching the column's "none" value.
        if (read->connection)
            QCOMPARE(read->connection->bandwidthMbps.value_or(-1), bandwidth);
    }

    void textForms()
    {
        // The timestamp is kept as the text received and printed back unchanged, and the missing
        // connection prints as null.
        const auto plain = decode(device(R"(, "last_seen_at": "2024-05-01T10:00:00Z")"));
        QCOMPARE(plain->toString(), QString("DeviceDto(id: d1, name: Laptop, platform: macOS, publicKey: pk=, isActive: "
                                            "true, lastSeenAt: 2024-05-01T10:00:00Z, connection: null)"));
        // The bandwidth is already cut to 12 while decoding, so the text form never sees the .7.
        const auto connected = decode(device(
            R"(, "connection": {"connected": true, "server_name": "Madrid", "tunnel_ip": "10.0.0.2", "bandwidth_mbps": 12.7})"));
        QCOMPARE(connected->connection->toString(),
                 QString("DeviceConnectionDto(connected: true, serverName: Madrid, serverCountry: null, tunnelIp: "
                         "10.0.0.2, connectedAt: null, bandwidthMbps: 12)"));
        // The device's text form embeds the connection's own text form, hence the two closing
        // brackets at the end.
        QVERIFY(connected->toString().endsWith("connection: DeviceConnectionDto(connected: true, serverName: Madrid, "
                                               "serverCountry: null, tunnelIp: 10.0.0.2, connectedAt: null, "
                                               "bandwidthMbps: 12))"));
    }

    void jsonWriterRoundTrips()
    {
        // Every key is present, with is_active set to false and not its default, so a value lost
        // on the way would show in the comparison.
        const auto full = decode(device(
            R"(, "is_active": false, "last_seen_at": "t", "connection": {"connected": true, "server_name": "Madrid",
               "server_country": "ES", "tunnel_ip": "10.0.0.2", "connected_at": "t0", "bandwidth_mbps": 3})"));
        // The ordered JSON type keeps keys in the order they were written. The comparison of
        // dumped text therefore fixes the key order as well as the values.
        const OrderedJson written = full->toJson();
        QCOMPARE(QString::fromStdString(written.dump()),
                 QString(R"({"id":"d1","name":"Laptop","platform":"macOS","public_key":"pk=","is_active":false,)"
                         R"("last_seen_at":"t","connection":{"connected":true,"server_name":"Madrid",)"
                         R"("server_country":"ES","tunnel_ip":"10.0.0.2","connected_at":"t0","bandwidth_mbps":3}})"));
        QCOMPARE(decode(QString::fromStdString(written.dump())), full);

        // The opposite case: only the required keys. Writing and reading back must give an equal
        // record, with the defaults unchanged.
        const auto bare = decode(device(""));
        QCOMPARE(bare->toJson()["connection"], OrderedJson(nullptr));
        QCOMPARE(decode(QString::fromStdString(bare->toJson().dump())), bare);
    }

    void valueEqualityAndHash()
    {
        const auto a = decode(device(R"(, "connection": {"connected": true, "server_name": "Madrid"})"));
        // Decoded separately from the same text, so equality has to come from the contents and not
        // from a shared object.
        const auto b = decode(device(R"(, "connection": {"connected": true, "server_name": "Madrid"})"));
        // Differs from the others only in a field of the nested connection, so the device
        // comparison has to look inside it.
        const auto c = decode(device(R"(, "connection": {"connected": true, "server_name": "Lisboa"})"));
        QCOMPARE(*a, *b);
        // Equal records must have equal hashes, or the set below could keep both copies.
        QCOMPARE(qHash(*a), qHash(*b));
        QVERIFY(*a != *c);
        QSet<DeviceDto> set{*a, *b, *c};
        // Three records go in and two stay, since the two "Madrid" devices are one value.
        QCOMPARE(set.size(), 2);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestDeviceRecords)
#include "tst_device_records.moc"
