// Decoding rules, value equality, hashing, text forms and JSON writers of the management records.
#include "features/management/data/create_voucher_result_dto.h"
#include "features/management/data/management_overview_dto.h"
#include "test_program.h"

#include <QSet>
#include <QtTest>

using namespace lumora;

namespace {
// T appears only in the return type, so callers must name it. Malformed JSON and a refused record
// both end as nullopt, which the tables treat as one "unreadable" outcome.
template <typename T>
std::optional<T> decode(const QString& text)
{
    try {
        return T::fromJson(Json::parse(text.toStdString()));
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// A complete "usage" member, key included, with no cap and no throttled flag. The expected texts
// below repeat its numbers, so a change here has to be made there too.
const QString usage = R"("usage": {"bytes_used": 2048, "gb_used": 0.5, "percentage_used": 12.5})";

// Builds one client object. usagePart replaces the whole usage member, and rest follows it, so
// rest must be empty or start with a comma. For example, client({}, R"("x": 1)") gives a client
// that has no usage at all.
QString client(const QString& rest = {}, const QString& usagePart = usage)
{
    return R"({"id": "c1", "display_name": "Ana", "status": "active", )" + usagePart + rest + "}";
}

// The argument is the full clients member and not just its value, so a row can give it a wrong
// type or leave the key out, as "other": 1 does.
QString overview(const QString& clients)
{
    return R"({"scope_label": "Todo", "summary": {"total_clients": 1, "active_clients": 1, "online_now": 0,
               "total_gb_used": 3}, )" + clients + "}";
}
} // namespace

class TestManagementRecords : public QObject {
    Q_OBJECT
private slots:
    void overviewDecoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("clients"); // -1: unreadable

        // An empty list is a valid answer with 0 clients; it must not be confused with a missing
        // or null list, which is unreadable.
        QTest::newRow("empty client list") << overview(R"("clients": [])") << 0;
        QTest::newRow("one client") << overview(R"("clients": [)" + client() + "]") << 1;
        QTest::newRow("clients missing") << overview(R"("other": 1)") << -1;
        QTest::newRow("clients null") << overview(R"("clients": null)") << -1;
        QTest::newRow("clients an object") << overview(R"("clients": {})") << -1;
        QTest::newRow("client not an object") << overview(R"("clients": ["c1"])") << -1;
        // Usage is required in each client, so this object is refused although its other keys are
        // fine.
        QTest::newRow("client without usage") << overview(R"("clients": [)" + client({}, R"("x": 1)") + "]") << -1;
        // The second client's usage lacks gb_used and percentage_used. That refuses the whole
        // overview; the good client is not kept alone.
        QTest::newRow("one bad client among good ones")
            << overview(R"("clients": [)" + client() + "," + client({}, R"("usage": {"bytes_used": 1})") + "]") << -1;
        QTest::newRow("summary missing")
            << R"({"scope_label": "x", "clients": []})" << -1;
        QTest::newRow("scope label a number")
            << R"({"scope_label": 1, "summary": {"total_clients": 0, "active_clients": 0, "online_now": 0,
                   "total_gb_used": 0}, "clients": []})" << -1;
        // A number given as text is not converted: "3" is refused where 3 is read.
        QTest::newRow("total_gb_used as text")
            << R"({"scope_label": "x", "summary": {"total_clients": 0, "active_clients": 0, "online_now": 0,
                   "total_gb_used": "3"}, "clients": []})" << -1;
    }
    void overviewDecoding()
    {
        QFETCH(QString, json);
        QFETCH(int, clients);
        const auto read = decode<ManagementOverviewDto>(json);
        // The one column serves two checks: zero or more means readable with that many clients,
        // and -1 means nothing could be read.
        QCOMPARE(read.has_value(), clients >= 0);
        if (read)
            QCOMPARE(read->clients.size(), clients);
    }

    void clientDecoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("isOnline");
        QTest::addColumn<bool>("isThrottled");
        QTest::addColumn<qint64>("peakDevices"); // -1: absent
        QTest::addColumn<qint64>("dataCapGb");   // -1: absent

        // Missing flags read as false, while missing numbers stay absent and are not turned into
        // 0.
        QTest::newRow("only required keys") << client() << true << false << false << qint64(-1) << qint64(-1);
        // An explicit null behaves just like a missing key, so the expected values equal those of
        // the row above.
        QTest::newRow("optional keys null")
            << client(R"(, "is_online": null, "last_active_at": null, "peak_devices": null, "plan_name": null,
                          "active_until": null)")
            << true << false << false << qint64(-1) << qint64(-1);
        QTest::newRow("online, peak devices")
            << client(R"(, "is_online": true, "peak_devices": 3)") << true << true << false << qint64(3) << qint64(-1);
        // Fractions are cut, not rounded: 2.9 gives 2.
        QTest::newRow("peak devices with a fraction truncates")
            << client(R"(, "peak_devices": 2.9)") << true << false << false << qint64(2) << qint64(-1);
        QTest::newRow("cap and throttled")
            << client({}, R"("usage": {"bytes_used": 1, "gb_used": 1, "data_cap_gb": 30, "percentage_used": 100,
                                      "is_throttled": true})")
            << true << false << true << qint64(-1) << qint64(30);
        // The cap goes from 30.8 to 30 in the same way, and a fractional bytes_used is accepted
        // too.
        QTest::newRow("cap with a fraction truncates")
            << client({}, R"("usage": {"bytes_used": 1.7, "gb_used": 1, "data_cap_gb": 30.8, "percentage_used": 2})")
            << true << false << false << qint64(-1) << qint64(30);
        // data_cap_gb may be missing, percentage_used may not; without it the usage, and with it
        // the client, is refused.
        QTest::newRow("usage without percentage")
            << client({}, R"("usage": {"bytes_used": 1, "gb_used": 1})") << false << false << false << qint64(-1)
            << qint64(-1);
        QTest::newRow("usage null") << client({}, R"("usage": null)") << false << false << false << qint64(-1)
                                    << qint64(-1);
        QTest::newRow("is_online as text") << client(R"(, "is_online": "yes")") << false << false << false
                                           << qint64(-1) << qint64(-1);
        // The object is written out by hand because client() always supplies a valid text id.
        QTest::newRow("id a number")
            << QString(R"({"id": 7, "display_name": "Ana", "status": "active", )") + usage + "}" << false << false
            << false << qint64(-1) << qint64(-1);
        QTest::newRow("status missing") << QString(R"({"id": "c1", "display_name": "Ana", )") + usage + "}" << false
                                        << false << false << qint64(-1) << qint64(-1);
    }
    void clientDecoding()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const auto read = decode<ManagedClientDto>(json);
        QCOMPARE(read.has_value(), readable);
        // For an unreadable row the other columns are only fillers, and there is no record to
        // compare them with.
        if (!read)
            return;
        QTEST(read->isOnline, "isOnline");
        QTEST(read->usage.isThrottled, "isThrottled");
        // An absent number is turned into -1 to match the table, so no row may use -1 as a real
        // value.
        QTEST(read->peakDevices.value_or(-1), "peakDevices");
        QTEST(read->usage.dataCapGb.value_or(-1), "dataCapGb");
    }

    void voucherResultNeedsEveryKey_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        const QString full = R"({"client_id": "c9", "display_name": "Lía", "code": "LUM-1", "plan_name": "Premium",
                                "duration_days": 30})";
        QTest::newRow("complete") << full << true;
        // The search text includes the closing brace, so it matches only the final number. 30.5
        // must then be cut to the 30 that the test expects of each readable row.
        QTest::newRow("duration with a fraction") << QString(full).replace("30}", "30.5}") << true;
        // Each pass parses the complete text again and erases one key, so every row lacks exactly
        // one key and no removal carries over. A key added to the record should be added to this
        // list too.
        for (const char* key : {"client_id", "display_name", "code", "plan_name", "duration_days"}) {
            Json object = Json::parse(full.toStdString());
            object.erase(key);
            QTest::newRow(QByteArray("without ") + key) << QString::fromStdString(object.dump()) << false;
        }
    }
    void voucherResultNeedsEveryKey()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const auto read = decode<CreateVoucherResultDto>(json);
        QCOMPARE(read.has_value(), readable);
        if (read)
            QCOMPARE(read->durationDays, qint64(30));
    }

    void textForms()
    {
        // The plan name contains "%1" on purpose. If the text form were built with chained
        // QString::arg calls, a later argument could replace that marker, so it has to come out
        // untouched.
        const auto read = decode<ManagementOverviewDto>(overview(R"("clients": [)" +
                                                                 client(R"(, "plan_name": "Premium %1")") + "]"));
        // Covers the nested forms in one go: the summary, the list in square brackets, the client
        // and its usage. Whole numbers print without a fraction (3) and absent values print as
        // null.
        QCOMPARE(read->toString(),
                 QString("ManagementOverviewDto(scopeLabel: Todo, summary: ManagementSummaryDto(totalClients: 1, "
                         "activeClients: 1, onlineNow: 0, totalGbUsed: 3), clients: [ManagedClientDto(id: c1, "
                         "displayName: Ana, status: active, isOnline: false, lastActiveAt: null, peakDevices: null, "
                         "peakDevicesAt: null, usage: ClientUsageDto(bytesUsed: 2048, gbUsed: 0.5, dataCapGb: null, "
                         "percentageUsed: 12.5, isThrottled: false), planName: Premium %1, activeUntil: null)])"));
        const auto created = decode<CreateVoucherResultDto>(
            R"({"client_id": "c9", "display_name": "Lía", "code": "LUM-1", "plan_name": "Premium", "duration_days": 30})");
        QCOMPARE(created->toString(), QString("CreateVoucherResultDto(clientId: c9, displayName: Lía, code: LUM-1, "
                                              "planName: Premium, durationDays: 30)"));
    }

    void jsonWriterRoundTrips()
    {
        // Two clients with opposite shapes: the first has all its optional keys set, the second
        // only the required ones. Between them they exercise both the written values and the
        // defaults.
        const QString full = overview(R"("clients": [)" +
                                      client(R"(, "is_online": true, "last_active_at": "2026-12-01T10:00:00Z",
                                                 "peak_devices": 2, "peak_devices_at": "t", "plan_name": "Premium",
                                                 "active_until": "2027-01-01T00:00:00Z")",
                                             R"("usage": {"bytes_used": 5, "gb_used": 0.25, "data_cap_gb": 50,
                                                          "percentage_used": 81.5, "is_throttled": true})") +
                                      "," + client() + "]");
        const auto read = decode<ManagementOverviewDto>(full);
        QVERIFY(read);
        const OrderedJson written = read->toJson();
        // The second client was read without optional keys, yet the writer puts them all out:
        // absent values as null and the flags as false. Comparing the dumped text also fixes the
        // key order.
        QCOMPARE(QString::fromStdString(written["clients"][1].dump()),
                 QString(R"({"id":"c1","display_name":"Ana","status":"active","is_online":false,"last_active_at":null,)"
                         R"("peak_devices":null,"peak_devices_at":null,"usage":{"bytes_used":2048,"gb_used":0.5,)"
                         R"("data_cap_gb":null,"percentage_used":12.5,"is_throttled":false},"plan_name":null,)"
                         R"("active_until":null})"));
        // Reading the written text back must give an equal overview. This is also where the first
        // client's optional values are checked, as its JSON is not compared above.
        QCOMPARE(decode<ManagementOverviewDto>(QString::fromStdString(written.dump())), read);
    }

    void valueEqualityAndHash()
    {
        const auto a = decode<ManagedClientDto>(client(R"(, "plan_name": "Premium")"));
        // Decoded on its own from equal text, so the comparison has to go by contents.
        const auto b = decode<ManagedClientDto>(client(R"(, "plan_name": "Premium")"));
        const auto c = decode<ManagedClientDto>(client(R"(, "plan_name": "Básico")"));
        QCOMPARE(*a, *b);
        // Equal clients have to hash alike, or the set could hold both of them.
        QCOMPARE(qHash(*a), qHash(*b));
        QVERIFY(*a != *c);
        // The two "Premium" clients collapse into one. The outer brackets are needed because the
        // macro would otherwise split the braces at their commas.
        QCOMPARE((QSet<ManagedClientDto>{*a, *b, *c}).size(), 2);

        const auto one = decode<ManagementOverviewDto>(overview(R"("clients": [)" + client() + "]"));
        // two is a copy, so the append leaves one with a single client while two has a second; the
        // overviews then differ only in their lists.
        auto two = one;
        two->clients.append(*a);
        QVERIFY(*one != *two);
        // one goes in twice and is kept once, so three entries leave two. The overview's equality
        // and hash must therefore work together over its nested clients.
        QCOMPARE((QSet<ManagementOverviewDto>{*one, *two, *one}).size(), 2);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestManagementRecords)
#include "tst_management_records.moc"
