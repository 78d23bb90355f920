// Decoding rules, text forms, JSON writers and value equality of the manual payment records, the
// status meanings and the API forms of billing cycles and methods.
#include "features/manual_payment/data/payment_request_response.h"
#include "features/manual_payment/data/payment_status_response.h"
#include "features/manual_payment/domain/payment_api_values.h"
#include "features/manual_payment/domain/payment_status.h"
#include "test_program.h"

#include <QSet>
#include <QtTest>

using namespace lumora;

namespace {
// Turns a decoding error into an empty result, so a table row can state simply whether a text is
// readable. Other exceptions are not caught and fail the test.
template <typename T>
std::optional<T> decode(const QString& text)
{
    try {
        return T::fromJson(Json::parse(text.toStdString()));
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

// The instructions go in as raw JSON, without quotes, so each row can pass a whole object and vary
// only that part of an otherwise complete reply.
QString request(const QString& instructions)
{
    return QStringLiteral(R"({"request_id": "r1", "status": "pending", "reference_code": "LUM-1",
                              "payment_instructions": %1, "expires_at": "2026-12-20"})")
        .arg(instructions);
}
} // namespace

// Most tests are tables of JSON texts or API words with the expected reading. The records are
// checked through their text form, which shows each field at once, and then by writing them out
// and reading them back.
class TestManualPaymentRecords : public QObject {
    Q_OBJECT
private slots:
    void statusDecoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        // Left empty in the rows that cannot be read, where it is not compared.
        QTest::addColumn<QString>("text");

        QTest::newRow("timeline absent reads empty")
            << R"({"request_id": "r1", "status": "pending"})" << true
            << "PaymentStatusResponse(requestId: r1, status: pending, planName: null, amount: null, submittedAt: null, "
               "timeline: [])";
        // A null timeline reads like an absent one, as an empty list. The whole number 10 is held
        // as a double and so prints as 10.0, and the status keeps its capitals.
        QTest::newRow("timeline null, integer amount")
            << R"({"request_id": "r1", "status": "IN_REVIEW", "plan_name": "Básico", "amount": 10,
                   "submitted_at": "t0", "timeline": null})"
            << true
            << "PaymentStatusResponse(requestId: r1, status: IN_REVIEW, planName: Básico, amount: 10.0, "
               "submittedAt: t0, timeline: [])";
        // The events must stay in the order received; nothing sorts them by their "at" text.
        QTest::newRow("timeline in order")
            << R"({"request_id": "r1", "status": "pending", "timeline": [{"event": "creada", "at": "t1"},
                                                                         {"event": "revisada", "at": "t2"}]})"
            << true
            << "PaymentStatusResponse(requestId: r1, status: pending, planName: null, amount: null, submittedAt: null, "
               "timeline: [PaymentTimelineEvent(event: creada, at: t1), PaymentTimelineEvent(event: revisada, at: t2)])";
        // One bad element makes the whole reply unreadable; it is not dropped from the list.
        QTest::newRow("timeline element not an object")
            << R"({"request_id": "r1", "status": "pending", "timeline": ["creada"]})" << false << "";
        QTest::newRow("timeline not a list") << R"({"request_id": "r1", "status": "pending", "timeline": {}})" << false
                                             << "";
        QTest::newRow("event without at")
            << R"({"request_id": "r1", "status": "pending", "timeline": [{"event": "creada"}]})" << false << "";
        QTest::newRow("status missing") << R"({"request_id": "r1"})" << false << "";
        // A number in quotes is refused and not converted, although the amount may be left out
        // altogether.
        QTest::newRow("amount as text") << R"({"request_id": "r1", "status": "pending", "amount": "10"})" << false << "";
    }
    void statusDecoding()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        QFETCH(QString, text);
        const auto read = decode<PaymentStatusResponse>(json);
        QCOMPARE(read.has_value(), readable);
        // An unreadable reply leaves nothing to print, so the text is compared only after a
        // successful read.
        if (readable)
            QCOMPARE(read->toString(), text);
    }

    void requestDecoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");

        // The four bank fields may be missing; only amount and currency are required inside the
        // instructions.
        QTest::newRow("only amount and currency") << request(R"({"amount": 25, "currency": "USD"})") << true;
        QTest::newRow("every field")
            << request(R"({"bank_name": "B", "account_number": "A", "routing_number": "R", "reference": "F",
                          "amount": 4.99, "currency": "USD"})")
            << true;
        QTest::newRow("currency missing") << request(R"({"amount": 25})") << false;
        // For a required field null is as bad as missing.
        QTest::newRow("amount null") << request(R"({"amount": null, "currency": "USD"})") << false;
        // An optional field may be absent, but a value of the wrong type is an error and is not
        // read as null.
        QTest::newRow("bank name a number") << request(R"({"bank_name": 1, "amount": 1, "currency": "USD"})") << false;
        QTest::newRow("instructions missing") << R"({"request_id": "r1", "status": "pending", "reference_code": "L",
                                                    "expires_at": "x"})"
                                              << false;
    }
    void requestDecoding()
    {
        QFETCH(QString, json);
        QTEST(decode<PaymentRequestResponse>(json).has_value(), "readable");
    }

    void writersAndEquality()
    {
        const auto reply = decode<PaymentRequestResponse>(
            request(R"({"bank_name": "B", "amount": 25, "currency": "USD"})"));
        // Compared as text, which fixes three things at once: the order of the keys, the absent
        // fields written as null and not left out, and the whole amount 25 written as 25.0.
        QCOMPARE(QString::fromStdString(reply->toJson().dump()),
                 QString(R"({"request_id":"r1","status":"pending","reference_code":"LUM-1","payment_instructions":)"
                         R"({"bank_name":"B","account_number":null,"routing_number":null,"reference":null,)"
                         R"("amount":25.0,"currency":"USD"},"expires_at":"2026-12-20"})"));
        // What was written must read back as an equal record, including the fields that went out
        // as null.
        QCOMPARE(decode<PaymentRequestResponse>(QString::fromStdString(reply->toJson().dump())), reply);
        QCOMPARE(reply->paymentInstructions.toString(),
                 "PaymentInstructions(bankName: B, accountNumber: null, routingNumber: null, reference: null, "
                 "amount: 25.0, currency: USD)");

        const auto status = decode<PaymentStatusResponse>(
            R"({"request_id": "r1", "status": "pending", "timeline": [{"event": "a", "at": "1"}, {"event": "b", "at": "2"}]})");
        QCOMPARE(decode<PaymentStatusResponse>(QString::fromStdString(status->toJson().dump())), status);
        auto reordered = *status;
        // Same two events, other order: a comparison that ignored the order would call the records
        // equal.
        std::swap(reordered.timeline[0], reordered.timeline[1]);
        QVERIFY(reordered != *status); // the timeline is compared element by element
        // Three values go in and two stay: the copies of *status fall together, while the
        // reordered record remains apart. This needs a hash that agrees with the equality.
        QCOMPARE((QSet<PaymentStatusResponse>{*status, *status, reordered}).size(), 2);
    }

    void statusMeaning_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("underWay");
        QTest::newRow("pending") << "pending" << "Pending" << true;
        QTest::newRow("PENDING") << "PENDING" << "Pending" << true;
        QTest::newRow("IN_REVIEW") << "IN_REVIEW" << "In review" << true;
        QTest::newRow("in_review") << "in_review" << "In review" << true;
        // Case and the underscore make no difference, so "IN_REVIEW", "in_review" and "inreview"
        // share one label.
        QTest::newRow("inreview") << "inreview" << "In review" << true;
        QTest::newRow("VERIFIED") << "VERIFIED" << "Verified" << false;
        QTest::newRow("rejected") << "rejected" << "Rejected" << false;
        // An unknown status keeps its own spelling as the label and does not count as under way.
        QTest::newRow("other kept as received") << "On_Hold" << "On_Hold" << false;
        // The leading blank makes this an unknown status, although the word after it is known.
        QTest::newRow("blank not trimmed") << " pending" << " pending" << false;
    }
    void statusMeaning()
    {
        QFETCH(QString, status);
        QTEST(PaymentStatus::label(status), "label");
        QTEST(PaymentStatus::isUnderWay(status), "underWay");
    }

    void apiValues_data()
    {
        // Chooses the function to test, so methods and billing cycles can share one table.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("api");
        QTest::newRow("bank_transfer") << "method" << "bank_transfer" << "BankTransfer";
        // The API form itself is accepted as input, so converting a value twice does no harm.
        QTest::newRow("BankTransfer") << "method" << "BankTransfer" << "BankTransfer";
        QTest::newRow("crypto_manual") << "method" << "crypto_manual" << "CryptoManual";
        QTest::newRow("crypto") << "method" << "crypto" << "CryptoManual";
        QTest::newRow("cash") << "method" << "cash" << "Cash";
        QTest::newRow("check") << "method" << "check" << "Check";
        QTest::newRow("other") << "method" << "other" << "Other";
        // An unknown method falls back to "Other", the same result as the word "other" itself.
        QTest::newRow("unknown method") << "method" << "wire" << "Other";
        QTest::newRow("monthly") << "cycle" << "monthly" << "Monthly";
        QTest::newRow("YEARLY") << "cycle" << "YEARLY" << "Yearly";
        QTest::newRow("annual") << "cycle" << "annual" << "Yearly";
        // The underscore is dropped before matching, so "bi_ennial" is read as "biennial".
        QTest::newRow("bi_ennial") << "cycle" << "bi_ennial" << "Biennial";
        // An unknown cycle becomes "Monthly": cycles have no neutral value such as "Other" in this
        // table.
        QTest::newRow("unknown cycle") << "cycle" << "weekly" << "Monthly";
    }
    void apiValues()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        // Any kind except "method" is treated as a cycle, so a misspelt kind in a row would test
        // the wrong function.
        QTEST(kind == "method" ? methodApiValue(value) : billingCycleApiValue(value), "api");
    }
};

// These tests use only records and text conversions, so they run without a GUI application.
LUMORA_TEST_GUILESS_MAIN(TestManualPaymentRecords)
#include "tst_manual_payment_records.moc"
