// Decoding rules, value equality, hashing, text form and JSON writer of ServerDto.
#include "features/servers/data/server_dto.h"
#include "test_program.h"

#include <QSet>
#include <QtTest>

using namespace lumora;

namespace {
// Feeds JSON text to the server record and checks what comes back: the decoded fields, the text
// form, the written JSON, equality and hash. The tests build their input from one valid record,
// through server() or by replacing text in it, and pass it to this helper. It turns both a record
// that fromJson refuses and text that does not parse into nullopt, so the tests see one kind of
// failure. A row meant to show a refused field therefore has to stay valid JSON.
std::optional<ServerDto> decode(const QString& text)
{
    try {
        return ServerDto::fromJson(Json::parse(text.toStdString()));
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// Left without its closing brace on purpose, so that more keys can follow. Whoever uses it
// directly has to append "}", as the rows that replace text in it do.
const char* base = R"({"id": "s1", "name": "Madrid 1", "country_code": "ES", "country_name": "España",
                       "city": "Madrid", "load_percent": 37, "status": "online")";

// The rest has to bring its own leading comma, since it lands right behind the status value.
QString server(const QString& rest)
{
    return QString(base) + rest + "}";
}

// The base record with one required key dropped.
QString without(const char* key)
{
    // Works on the parsed object instead of the text, so the result stays valid JSON whichever key
    // goes, the last one included.
    Json json = Json::parse(server("").toStdString());
    json.erase(key);
    return QString::fromStdString(json.dump());
}
} // namespace

class TestServerRecords : public QObject {
    Q_OBJECT
private slots:
    void decoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("load");
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<qint64>("latency"); // -1: none
        QTest::addColumn<bool>("online");

        QTest::newRow("optional keys absent") << server("") << true << 37.0 << false << QStringList() << qint64(-1) << true;
        // An explicit null has to read the same as an absent key: not premium, no tags, no
        // latency.
        QTest::newRow("optional keys null")
            << server(R"(, "is_premium": null, "tags": null, "latency_estimate_ms": null)") << true << 37.0 << false
            << QStringList() << qint64(-1) << true;
        QTest::newRow("premium with tags")
            << server(R"(, "is_premium": true, "tags": ["streaming", "p2p"])") << true << 37.0 << true
            << QStringList{"streaming", "p2p"} << qint64(-1) << true;
        // The fraction is cut off, not rounded: 42.9 would round to 43.
        QTest::newRow("latency 42.9 reads 42") << server(R"(, "latency_estimate_ms": 42.9)") << true << 37.0 << false
                                               << QStringList() << qint64(42) << true;
        // Unlike the latency, the load keeps its fraction. The replacement works because "37"
        // occurs just once in the base record.
        QTest::newRow("load as a real") << QString(base).replace("37", "49.6") + "}" << true << 49.6 << false
                                        << QStringList() << qint64(-1) << true;
        QTest::newRow("status in capitals is online") << QString(base).replace("\"online\"", "\"ONLINE\"") + "}" << true
                                                      << 37.0 << false << QStringList() << qint64(-1) << true;
        // An unfamiliar status is still a readable record; it merely does not count as online.
        QTest::newRow("another word is offline") << QString(base).replace("\"online\"", "\"maintenance\"") + "}"
                                                 << true << 37.0 << false << QStringList() << qint64(-1) << false;
        // Each of these keys is required, so dropping one makes the whole record unreadable. The
        // remaining columns of such a row are fillers that decoding() does not reach.
        for (const char* key : {"id", "name", "country_code", "country_name", "city", "load_percent", "status"})
            QTest::newRow(qPrintable(QString("%1 missing").arg(key)))
                << without(key) << false << 0.0 << false << QStringList() << qint64(-1) << false;
        // Numbers in quotes are refused, not converted.
        QTest::newRow("load as text") << QString(base).replace("37", "\"37\"") + "}" << false << 0.0 << false
                                      << QStringList() << qint64(-1) << false;
        QTest::newRow("premium as text") << server(R"(, "is_premium": "yes")") << false << 0.0 << false << QStringList()
                                         << qint64(-1) << false;
        QTest::newRow("tags not a list") << server(R"(, "tags": "p2p")") << false << 0.0 << false << QStringList()
                                         << qint64(-1) << false;
        // One wrong element is enough to refuse the record; it is not skipped to keep "p2p".
        QTest::newRow("tag not a string") << server(R"(, "tags": ["p2p", 3])") << false << 0.0 << false << QStringList()
                                          << qint64(-1) << false;
        QTest::newRow("latency as text") << server(R"(, "latency_estimate_ms": "42")") << false << 0.0 << false
                                         << QStringList() << qint64(-1) << false;
    }
    void decoding()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const auto read = decode(json);
        // Has to come before the fields are read: QCOMPARE leaves the function on a mismatch, so
        // an empty optional is not dereferenced below.
        QCOMPARE(read.has_value(), readable);
        if (!readable)
            return;
        QTEST(read->loadPercent, "load");
        QTEST(read->isPremium, "premium");
        QTEST(read->tags, "tags");
        // Maps an absent latency to the -1 that the rows use for none.
        QTEST(read->latencyEstimateMs.value_or(-1), "latency");
        QTEST(read->isOnline(), "online");
    }

    void textFormListsEveryFieldInOrder()
    {
        // The latency 18.6 appears as 18 in the text, because the fraction is already gone after
        // decoding.
        const auto read = decode(server(R"(, "is_premium": true, "tags": ["a", "b"], "latency_estimate_ms": 18.6)"));
        QCOMPARE(read->toString(),
                 QString("ServerDto(id: s1, name: Madrid 1, countryCode: ES, countryName: España, city: Madrid, "
                         "loadPercent: 37, status: online, isPremium: true, tags: [a, b], latencyEstimateMs: 18)"));
        QVERIFY(decode(server(""))->toString().endsWith("isPremium: false, tags: [], latencyEstimateMs: null)"));
    }

    void jsonWriterRoundTrips()
    {
        const auto full = decode(server(R"(, "is_premium": true, "tags": ["a"], "latency_estimate_ms": 18)"));
        // Compares the dumped text, so key order and number form count too: the load 37 is held as
        // a real and written as 37.0, the latency as a plain 18.
        QCOMPARE(QString::fromStdString(full->toJson().dump()),
                 QString(R"({"id":"s1","name":"Madrid 1","country_code":"ES","country_name":"España","city":"Madrid",)"
                         R"("load_percent":37.0,"status":"online","is_premium":true,"tags":["a"],)"
                         R"("latency_estimate_ms":18})"));
        // Compares the optionals themselves, so a text that fails to decode again also fails here.
        QCOMPARE(decode(QString::fromStdString(full->toJson().dump())), full);
        const auto bare = decode(server(""));
        QCOMPARE(bare->toJson()["latency_estimate_ms"], OrderedJson(nullptr));
        // The record without optional values has to survive the trip as well, with its missing
        // latency still missing.
        QCOMPARE(decode(QString::fromStdString(bare->toJson().dump())), bare);
    }

    void valueEqualityComparesTagsInOrder()
    {
        // Three separately decoded records: the first two alike, the third with the same tags in
        // the other order.
        const auto ab = decode(server(R"(, "tags": ["a", "b"])"));
        const auto ab2 = decode(server(R"(, "tags": ["a", "b"])"));
        const auto ba = decode(server(R"(, "tags": ["b", "a"])"));
        QCOMPARE(*ab, *ab2);
        // Equal records must hash alike, or QSet could keep both of them.
        QCOMPARE(qHash(*ab), qHash(*ab2));
        QVERIFY(*ab != *ba);
        // ab and ab2 collapse into one entry and ba stays apart, which leaves 2.
        QCOMPARE((QSet<ServerDto>{*ab, *ab2, *ba}).size(), 2);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestServerRecords)
#include "tst_server_records.moc"
