// Decoding rules, derived values, text forms, JSON writers and value equality of the plan,
// subscription and checkout records, and the texts a plan shows.
#include "features/subscription/data/checkout_response.h"
#include "features/subscription/data/subscription_dto.h"
#include "features/subscription/presentation/plan_labels.h"
#include "test_program.h"

#include <QSet>
#include <QtTest>

using namespace lumora;

namespace {
// Decodes plans, subscriptions and checkout replies from JSON text and checks the values, texts
// and JSON made from them. The input grows from small pieces: plan() completes a plan,
// subscription() wraps that plan, and the rows add or replace keys. This helper does the decoding
// for each record type that has a static fromJson, and gives nullopt both for refused records and
// for text that does not parse. Tests of derived values decode a valid record first and then
// change one field.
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

// Holds neither braces nor max_devices, though that key is required. Leaving it out lets each row
// choose its value without writing the key twice.
const char* planBase = R"("id": "p1", "name": "Recarga 36", "slug": "recarga-36", "price_monthly": 9.99)";

// The default argument supplies max_devices. A caller that passes its own text replaces that
// default and has to bring the key again, behind a leading comma.
QString plan(const QString& rest = R"(, "max_devices": 3)")
{
    return QStringLiteral("{") + planBase + rest + "}";
}

QString subscription(const QString& rest = {})
{
    // Both placeholders are filled by a single arg call, so a percent sign followed by a digit in
    // the plan text would not be taken for a placeholder.
    return QStringLiteral(R"({"id": "s1", "plan": %1, "status": "active", "billing_cycle": "monthly",
                              "current_period_start": "2026-12-01", "current_period_end": "2027-01-01"%2})")
        .arg(plan(), rest);
}
} // namespace

class TestSubscriptionRecords : public QObject {
    Q_OBJECT
private slots:
    void planDecoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("text"); // the record's text form when readable

        // Spells out the whole text form, which also shows the defaults: no caps, no validity, the
        // type "subscription" and an empty feature object.
        QTest::newRow("defaults") << plan() << true
                                  << "PlanDto(id: p1, name: Recarga 36, slug: recarga-36, priceMonthly: 9.99, "
                                     "priceYearly: null, maxDevices: 3, bandwidthLimitMbps: null, dataCapGb: null, "
                                     "dataCapMb: null, planType: subscription, validityDays: null, features: {})";
        // A price given as the integer 5 is held as a real and shown as 5.0, and 2.9 devices
        // become 2. Null for plan_type and features gives the same defaults as leaving them out.
        QTest::newRow("integer price, fractional devices truncated, nulls")
            << QStringLiteral(R"({"id": "p2", "name": "B", "slug": "b", "price_monthly": 5, "price_yearly": 50,
                                  "max_devices": 2.9, "bandwidth_limit_mbps": 100, "data_cap_gb": 10,
                                  "data_cap_mb": null, "plan_type": null, "validity_days": 7, "features": null})")
            << true
            << "PlanDto(id: p2, name: B, slug: b, priceMonthly: 5.0, priceYearly: 50.0, maxDevices: 2, "
               "bandwidthLimitMbps: 100, dataCapGb: 10, dataCapMb: null, planType: subscription, validityDays: 7, "
               "features: {})";
        // -1.7 has to become -1; rounding down would give -2. The text is left empty because
        // planDecoding() checks this number separately.
        QTest::newRow("negative fraction truncates toward zero") << plan(R"(, "max_devices": -1.7)") << true
                                                                 << "";
        QTest::newRow("plan_type and features kept")
            << plan(R"(, "max_devices": 1, "plan_type": "prepaid", "features": {"kill_switch": true, "x": 1})") << true
            << "";
        // An empty rest leaves planBase without max_devices, the one required key it lacks.
        QTest::newRow("max_devices missing") << plan("") << false << "";
        QTest::newRow("max_devices as text") << plan(R"(, "max_devices": "3")") << false << "";
        QTest::newRow("price as text") << R"({"id": "p", "name": "n", "slug": "s", "price_monthly": "9", "max_devices": 1})"
                                       << false << "";
        QTest::newRow("slug missing") << R"({"id": "p", "name": "n", "price_monthly": 9, "max_devices": 1})" << false
                                      << "";
        // A data cap is stricter than the device count: 1.5 is refused here, while 2.9 devices are
        // cut to 2.
        QTest::newRow("data cap with a fraction") << plan(R"(, "max_devices": 1, "data_cap_gb": 1.5)") << false << "";
        // An array is refused even though null is accepted as no features.
        QTest::newRow("features not an object") << plan(R"(, "max_devices": 1, "features": [true])") << false << "";
    }
    void planDecoding()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        QFETCH(QString, text);
        const auto read = decode<PlanDto>(json);
        QCOMPARE(read.has_value(), readable);
        // A readable row with no expected text is checked only for being readable.
        if (readable && !text.isEmpty())
            QCOMPARE(read->toString(), text);
        // Picks the row by the start of its name, so renaming that row would silently drop this
        // check.
        if (QByteArray(QTest::currentDataTag()).startsWith("negative"))
            QCOMPARE(read->maxDevices, qint64(-1));
    }

    void subscriptionDecoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("cancelAtPeriodEnd");

        QTest::newRow("cancel absent reads false") << subscription() << true << false;
        // Null and absent both mean that no cancellation is pending.
        QTest::newRow("cancel null reads false") << subscription(R"(, "cancel_at_period_end": null)") << true << false;
        QTest::newRow("cancel true") << subscription(R"(, "cancel_at_period_end": true)") << true << true;
        QTest::newRow("cancel as text") << subscription(R"(, "cancel_at_period_end": "true")") << false << false;
        // Damages the plan inside an otherwise valid subscription: a plan that cannot be read
        // makes the subscription unreadable too.
        QTest::newRow("plan unreadable")
            << QString(subscription()).replace(R"("max_devices": 3)", R"("max_devices": "3")") << false << false;
        QTest::newRow("plan missing") << R"({"id": "s", "status": "active", "billing_cycle": "m",
                                            "current_period_start": "a", "current_period_end": "b"})"
                                      << false << false;
        // Renames the key instead of removing it, which leaves the text valid JSON with the
        // required key missing.
        QTest::newRow("period end missing") << QString(subscription()).replace(R"("current_period_end")", R"("end")")
                                            << false << false;
        QTest::newRow("empty object, as a null data reads") << "{}" << false << false;
    }
    void subscriptionDecoding()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const auto read = decode<SubscriptionDto>(json);
        QCOMPARE(read.has_value(), readable);
        // The flag is read only for readable rows; in the others the third column is a filler.
        if (readable)
            QTEST(read->cancelAtPeriodEnd, "cancelAtPeriodEnd");
    }

    void isActive_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("active");
        QTest::newRow("active") << "active" << true;
        QTest::newRow("capitals") << "ACTIVE" << true;
        QTest::newRow("mixed case") << "Active" << true;
        // Case is ignored but blanks are not trimmed, so " active" does not count.
        QTest::newRow("leading blank") << " active" << false;
        QTest::newRow("past due") << "past_due" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isActive()
    {
        QFETCH(QString, status);
        // Starts from a readable record and replaces only the status, so the result depends on
        // isActive() and not on decoding.
        SubscriptionDto s = *decode<SubscriptionDto>(subscription());
        s.status = status;
        QTEST(s.isActive(), "active");
    }

    void popularSlug_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<bool>("popular");
        QTest::newRow("exact") << "recarga-36" << true;
        // Stricter than the status check: here a capital letter is enough to miss.
        QTest::newRow("capital R") << "Recarga-36" << false;
        QTest::newRow("blank after") << "recarga-36 " << false;
        QTest::newRow("other") << "recarga-12" << false;
    }
    void popularSlug()
    {
        QFETCH(QString, slug);
        PlanDto p = *decode<PlanDto>(plan());
        p.slug = slug;
        QTEST(p.isPopular(), "popular");
    }

    void planTexts_data()
    {
        // Keys appended to planBase. Each row has to include max_devices, or the plan would not
        // decode.
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("price");

        QTest::newRow("one device, unlimited, no features")
            << R"(, "max_devices": 1)" << QStringList{"1 device", "Unlimited speed", "Unlimited data"} << "$9.99 /mo";
        // The plural starts above one, so 0 is written like 1: "0 device".
        QTest::newRow("zero devices is singular")
            << R"(, "max_devices": 0, "features": {})" << QStringList{"0 device", "Unlimited speed", "Unlimited data"}
            << "$9.99 /mo";
        // With both caps given, the 500 MB are shown and the 10 GB do not appear at all.
        QTest::newRow("MB cap wins over GB cap")
            << R"(, "max_devices": 2, "bandwidth_limit_mbps": 50, "data_cap_gb": 10, "data_cap_mb": 500)"
            << QStringList{"2 devices", "50 Mbps", "500 MB/mo"} << "$9.99 /mo";
        // The order of the lines is fixed and does not follow the JSON: split_tunneling stands
        // first in the input, yet "Kill Switch" comes before "Split Tunnel". Validity goes between
        // the data cap and the features.
        QTest::newRow("GB cap, validity, both features")
            << R"(, "max_devices": 5, "data_cap_gb": 50, "validity_days": 30,
                 "features": {"split_tunneling": true, "kill_switch": true})"
            << QStringList{"5 devices", "Unlimited speed", "50 GB/mo", "Válido 30 días", "Kill Switch", "Split Tunnel"}
            << "$9.99 /mo";
        // The text "true" and the number 1 add no line, though the plan itself still decodes.
        QTest::newRow("features count only as boolean true")
            << R"(, "max_devices": 1, "features": {"kill_switch": "true", "split_tunneling": 1})"
            << QStringList{"1 device", "Unlimited speed", "Unlimited data"} << "$9.99 /mo";
    }
    void planTexts()
    {
        QFETCH(QString, rest);
        const auto read = decode<PlanDto>(plan(rest));
        // Stops the row here if the plan did not decode, before it is dereferenced.
        QVERIFY(read);
        QTEST(PlanLabels::featureLines(*read), "lines");
        QTEST(PlanLabels::monthlyPrice(read->priceMonthly), "price");
    }

    void subscriptionCardTexts()
    {
        QCOMPARE(PlanLabels::maxDevices(3), "3 max");
        // The subscription card uses shorter wording than the plan's feature lines, which say
        // "Unlimited speed" for the same missing limit.
        QCOMPARE(PlanLabels::speed(std::nullopt), "Unlimited");
        QCOMPARE(PlanLabels::speed(100), "100 Mbps");
        // Shows the thousands separator and the two fixed decimals: 1234.5 becomes 1,234.50.
        QCOMPARE(PlanLabels::monthlyPrice(1234.5), "$1,234.50 /mo");
    }

    void jsonWritersRoundTrip()
    {
        // Extends the nested plan by replacing its max_devices entry, so the optional fields of
        // both levels take part in the round trip.
        const auto full = decode<SubscriptionDto>(
            QString(subscription(R"(, "cancel_at_period_end": true, "payment_source": "stripe")"))
                .replace(R"("max_devices": 3)", R"("max_devices": 3, "price_yearly": 99, "data_cap_mb": 500,
                                                   "validity_days": 7, "features": {"kill_switch": true})"));
        QVERIFY(full);
        const OrderedJson written = full->toJson();
        // Parsed into the ordered type so that its dump keeps the keys as listed here. The yearly
        // price went in as 99 and is expected as 99.0, and caps without a value are written as
        // null.
        const OrderedJson expected = OrderedJson::parse(R"({"id": "s1",
            "plan": {"id": "p1", "name": "Recarga 36", "slug": "recarga-36", "price_monthly": 9.99, "price_yearly": 99.0,
                     "max_devices": 3, "bandwidth_limit_mbps": null, "data_cap_gb": null, "data_cap_mb": 500,
                     "plan_type": "subscription", "validity_days": 7, "features": {"kill_switch": true}},
            "status": "active", "billing_cycle": "monthly", "current_period_start": "2026-12-01",
            "current_period_end": "2027-01-01", "cancel_at_period_end": true, "payment_source": "stripe"})");
        QCOMPARE(QString::fromStdString(written.dump()), QString::fromStdString(expected.dump())); // keys in order
        // Reading the written text again has to give an equal record, the nested plan and its
        // features included.
        QCOMPARE(decode<SubscriptionDto>(QString::fromStdString(written.dump())), full);

        // The escaped slashes are ordinary JSON and decode to plain ones; the writer below does
        // not escape them again.
        const auto checkout = decode<CheckoutResponse>(R"({"checkout_url": "https:\/\/pay.example/s", "session_id": "cs_1"})");
        QCOMPARE(QString::fromStdString(checkout->toJson().dump()),
                 QString("{\"checkout_url\":\"https://pay.example/s\",\"session_id\":\"cs_1\"}"));
        QCOMPARE(checkout->toString(), "CheckoutResponse(checkoutUrl: https://pay.example/s, sessionId: cs_1)");
        // The session id is required: an address alone does not make a checkout reply.
        QVERIFY(!decode<CheckoutResponse>(R"({"checkout_url": "https:\/\/pay.example/s"})"));
    }

    void valueEqualityAndHash()
    {
        const auto a = decode<PlanDto>(plan(R"(, "max_devices": 1, "features": {"kill_switch": true, "x": [1, 2]})"));
        const auto b = decode<PlanDto>(plan(R"(, "max_devices": 1, "features": {"x": [1, 2], "kill_switch": true})"));
        // Differs from a in a single feature value, which has to be enough to make the plans
        // unequal.
        const auto c = decode<PlanDto>(plan(R"(, "max_devices": 1, "features": {"kill_switch": false, "x": [1, 2]})"));
        QCOMPARE(*a, *b); // features compared by content, not by key order
        // The hash must not depend on the order of the feature keys either, or equal plans could
        // both stay in a set.
        QCOMPARE(qHash(*a), qHash(*b));
        QVERIFY(*a != *c);
        QCOMPARE((QSet<PlanDto>{*a, *b, *c}).size(), 2);

        const auto s1 = decode<SubscriptionDto>(subscription());
        // A copy with only the plan swapped, so the inequality below has to come from the nested
        // record.
        auto s2 = *s1;
        s2.plan = *c;
        QVERIFY(*s1 != s2);
        // s1 is put in twice and counts once; together with s2 that makes 2.
        QCOMPARE((QSet<SubscriptionDto>{*s1, *s1, s2}).size(), 2);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestSubscriptionRecords)
#include "tst_subscription_records.moc"
