// Decoding rules, text form, JSON writer and value equality of the redemption reply.
#include "features/voucher/data/redeem_response.h"
#include "test_program.h"

#include <QSet>
#include <QtTest>

using namespace lumora;

namespace {
// Turns reply text into a record, or into an empty optional when decoding throws, so a table row
// can state failure as plain data. The decoding rows compare the record's text form with the
// expected one, and the writer test sends toJson output back through here, which holds reader and
// writer to the same keys and types.
std::optional<RedeemResponse> decode(const QString& text)
{
    try {
        return RedeemResponse::fromJson(Json::parse(text.toStdString()));
    } catch (const JsonDecodeError&) {
        // Only this exception type counts as unreadable; any other one leaves the helper and
        // cannot pass for a refused row.
        return std::nullopt;
    }
}
} // namespace

class TestVoucherRecords : public QObject {
    Q_OBJECT
private slots:
    void decoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("text");

        QTest::newRow("complete")
            << R"({"redeemed": true, "plan_name": "Recarga 36", "duration_days": 30, "active_until": "2027-01-14"})"
            << true << "RedeemResponse(redeemed: true, planName: Recarga 36, durationDays: 30, activeUntil: 2027-01-14)";
        // 29.9 becomes 29, not 30, so the fraction is cut off. The value "x" is accepted as well:
        // active_until has to be text, not a date.
        QTest::newRow("fraction of a day truncated, not redeemed")
            << R"({"redeemed": false, "plan_name": "P", "duration_days": 29.9, "active_until": "x"})" << true
            << "RedeemResponse(redeemed: false, planName: P, durationDays: 29, activeUntil: x)";
        QTest::newRow("redeemed missing") << R"({"plan_name": "P", "duration_days": 30, "active_until": "x"})" << false
                                          << "";
        QTest::newRow("redeemed as text")
            << R"({"redeemed": "true", "plan_name": "P", "duration_days": 30, "active_until": "x"})" << false << "";
        QTest::newRow("duration as text")
            << R"({"redeemed": true, "plan_name": "P", "duration_days": "30", "active_until": "x"})" << false << "";
        QTest::newRow("active_until null")
            << R"({"redeemed": true, "plan_name": "P", "duration_days": 30, "active_until": null})" << false << "";
    }
    void decoding()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        QFETCH(QString, text);
        const auto read = decode(json);
        // A mismatch returns from the test here, so the optional is dereferenced below only when
        // it holds a value.
        QCOMPARE(read.has_value(), readable);
        if (readable)
            QCOMPARE(read->toString(), text);
    }

    void writerAndEquality()
    {
        const RedeemResponse r{true, "Recarga 36", 30, "2027-01-14"};
        // Comparing the whole string also fixes the key order and the absence of spaces.
        QCOMPARE(QString::fromStdString(r.toJson().dump()),
                 QString(R"({"redeemed":true,"plan_name":"Recarga 36","duration_days":30,"active_until":"2027-01-14"})"));
        QCOMPARE(decode(QString::fromStdString(r.toJson().dump())), r);
        RedeemResponse other = r;
        other.durationDays = 31;
        QVERIFY(other != r);
        // The second r collapses into the first, while 31 days against 30 keeps the other apart,
        // hence 2.
        QCOMPARE((QSet<RedeemResponse>{r, r, other}).size(), 2);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestVoucherRecords)
#include "tst_voucher_records.moc"
