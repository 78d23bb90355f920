// Decoding rules, value equality, hashing, text form and JSON writer of BandwidthUsageDto.
#include "features/bandwidth/data/bandwidth_usage_dto.h"
#include "test_program.h"

#include <QSet>
#include <QtTest>

using namespace lumora;

namespace {
// Folds every refusal into std::nullopt, so a test can compare the outcome as a plain value
// instead of catching exceptions. Text that is not JSON and JSON with an unsuitable field give the
// same result, so a row that expects a refusal has to hold well-formed JSON to prove anything
// about the field rules.
std::optional<BandwidthUsageDto> decode(const QString& text)
{
    try {
        return BandwidthUsageDto::fromJson(Json::parse(text.toStdString()));
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        // Errors raised by the JSON library itself, for instance by parse, do not arrive as
        // JsonDecodeError and need their own handler.
        return std::nullopt;
    }
}

// Sets all eleven keys to values that differ from the defaults, so a field lost in decoding, text
// form or writing shows up in a comparison. The keys stand in the order in which the writer and
// the text form are expected to list them.
const char* full = R"({"period": "2026-12", "bytes_used": 41553502617, "gb_used": 38.7, "data_cap_gb": 50,
                       "data_cap_mb": 51200, "percentage_used": 77.4, "is_throttled": true,
                       "current_bandwidth_mbps": 2, "days_remaining": 12, "projected_usage_gb": 61.2,
                       "will_hit_cap": true})";
} // namespace

class TestBandwidthRecords : public QObject {
    Q_OBJECT
private slots:
    void emptyObjectReadsAsNothingUsed()
    {
        const auto empty = decode("{}");
        QVERIFY(empty);
        // This equality alone would still hold if a default changed, since both sides would change
        // together. The field checks below pin the actual values.
        QCOMPARE(*empty, BandwidthUsageDto{});
        QCOMPARE(empty->period, QString("—"));
        QCOMPARE(empty->bytesUsed, 0);
        QCOMPARE(empty->dataCapGb, std::nullopt);
        QVERIFY(!empty->isThrottled);
        QCOMPARE(empty->currentBandwidthMbps, std::nullopt);
        // Every key null reads the same as every key absent.
        QCOMPARE(decode(R"({"period": null, "bytes_used": null, "gb_used": null, "data_cap_gb": null,
                            "data_cap_mb": null, "percentage_used": null, "is_throttled": null,
                            "current_bandwidth_mbps": null, "days_remaining": null,
                            "projected_usage_gb": null, "will_hit_cap": null})"),
                 empty);
    }

    // Each row supplies a single key and leaves the others absent, so the outcome depends on that
    // key alone. Rows marked unreadable leave field and value empty because decoding() returns
    // before fetching them.
    void decoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value"); // the field as the text form writes it

        // Fractions are cut off, not rounded: 1536.9 gives 1536, where rounding would give 1537.
        QTest::newRow("bytes truncated") << R"({"bytes_used": 1536.9})" << true << "bytesUsed" << "1536";
        QTest::newRow("cap in GB truncated") << R"({"data_cap_gb": 10.8})" << true << "dataCapGb" << "10";
        QTest::newRow("cap in MB") << R"({"data_cap_mb": 500})" << true << "dataCapMb" << "500";
        QTest::newRow("speed truncated") << R"({"current_bandwidth_mbps": 2.9})" << true << "currentBandwidthMbps" << "2";
        QTest::newRow("days truncated") << R"({"days_remaining": 3.5})" << true << "daysRemaining" << "3";
        QTest::newRow("gb_used integer") << R"({"gb_used": 2})" << true << "gbUsed" << "2";
        // The percentage is not clamped, so 120 stays 120 when usage has gone past the cap.
        QTest::newRow("percentage over 100 kept") << R"({"percentage_used": 120})" << true << "percentageUsed" << "120";
        QTest::newRow("projection") << R"({"projected_usage_gb": 14.1})" << true << "projectedUsageGb" << "14.1";
        QTest::newRow("period as a number") << R"({"period": 202612})" << false << "" << "";
        QTest::newRow("bytes as text") << R"({"bytes_used": "12"})" << false << "" << "";
        QTest::newRow("throttled as text") << R"({"is_throttled": "true"})" << false << "" << "";
        // Only a JSON boolean counts for this field; the number 1 is not taken as true.
        QTest::newRow("throttled as 1") << R"({"is_throttled": 1})" << false << "" << "";
        QTest::newRow("percentage as text") << R"({"percentage_used": "50"})" << false << "" << "";
        QTest::newRow("cap as a list") << R"({"data_cap_mb": [500]})" << false << "" << "";
        // 1e300 is a valid JSON number but far above the 64-bit maximum of about 9.2e18.
        // Converting such a double to an integer is undefined in C++, so the decoder has to refuse
        // it before the cast.
        QTest::newRow("bytes beyond 64 bits") << R"({"bytes_used": 1e300})" << false << "" << "";
        // The text parses as an empty array, so the refusal comes from fromJson and not from the
        // parser.
        QTest::newRow("not an object") << R"([])" << false << "" << "";
    }
    void decoding()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const auto read = decode(json);
        QCOMPARE(read.has_value(), readable);
        // An unreadable row leaves read empty, so it must not be dereferenced further down.
        if (!readable)
            return;
        QFETCH(QString, field);
        QFETCH(QString, value);
        // The trailing comma closes the value: without it an expected "1536" would also match
        // "1536.9". The last field, willHitCap, is followed by a bracket and so cannot be checked
        // by a row here.
        QVERIFY2(read->toString().contains(field + ": " + value + ","), qPrintable(read->toString()));
    }

    void textFormListsEveryFieldInOrder()
    {
        QCOMPARE(decode(full)->toString(),
                 QString("BandwidthUsageDto(period: 2026-12, bytesUsed: 41553502617, gbUsed: 38.7, dataCapGb: 50, "
                         "dataCapMb: 51200, percentageUsed: 77.4, isThrottled: true, currentBandwidthMbps: 2, "
                         "daysRemaining: 12, projectedUsageGb: 61.2, willHitCap: true)"));
        // An absent optional is written as null while a plain number is written as 0, which keeps
        // "no cap known" apart from "nothing used".
        QCOMPARE(BandwidthUsageDto{}.toString(),
                 QString("BandwidthUsageDto(period: —, bytesUsed: 0, gbUsed: 0, dataCapGb: null, dataCapMb: null, "
                         "percentageUsed: 0, isThrottled: false, currentBandwidthMbps: null, daysRemaining: 0, "
                         "projectedUsageGb: null, willHitCap: false)"));
    }

    void jsonWriterRoundTrips()
    {
        const auto read = decode(full);
        // Comparing the dumped text, not a parsed value, also pins the key order and the compact
        // spacing.
        QCOMPARE(QString::fromStdString(read->toJson().dump()),
                 QString(R"({"period":"2026-12","bytes_used":41553502617,"gb_used":38.7,"data_cap_gb":50,)"
                         R"("data_cap_mb":51200,"percentage_used":77.4,"is_throttled":true,"current_bandwidth_mbps":2,)"
                         R"("days_remaining":12,"projected_usage_gb":61.2,"will_hit_cap":true})"));
        QCOMPARE(decode(QString::fromStdString(read->toJson().dump())), read);
        // A default record has absent optionals, so this pass shows that whatever the writer does
        // with them reads back as absent and not as zero.
        const BandwidthUsageDto empty;
        QCOMPARE(decode(QString::fromStdString(empty.toJson().dump())), empty);
    }

    // The two records come from separate decodes, so equality and hash must depend on field
    // values. Each of the other three copies differs from the first in one field only.
    void valueEqualityAndHash()
    {
        const auto a = decode(full);
        const auto b = decode(full);
        auto c = *a;
        c.dataCapMb.reset();
        auto d = *a;
        d.projectedUsageGb = 0.0; // zero is not the same as absent
        auto e = *a;
        e.projectedUsageGb.reset();
        QCOMPARE(*a, *b);
        // Equal values must hash alike, otherwise the set at the end could keep both copies.
        QCOMPARE(qHash(*a), qHash(*b));
        QVERIFY(*a != c);
        QVERIFY(d != e);
        // Five records go in and the two equal ones collapse, leaving the full record, the one
        // without a cap in MB, the one with a zero projection and the one with no projection: 4.
        QCOMPARE((QSet<BandwidthUsageDto>{*a, *b, c, d, e}).size(), 4);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestBandwidthRecords)
#include "tst_bandwidth_records.moc"
