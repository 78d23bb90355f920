// SubscriptionRepositoryImpl over the real ApiClient: against lumora-devbackend for the demo
// accounts' subscriptions, the plans and the checkout, and against a scripted server for the
// request body and the unreadable replies.
#include "features/subscription/data/subscription_repository_impl.h"
#include "test_program.h"

#include "api_client_fixture.h"
#include "dev_backend_session.h"
#include "test_compare.h"

#include <QtTest>

using namespace lumora;
using namespace lumora::test;

// Calls the subscription repository's methods and checks the results end to end. The demo tests
// share one backend process, started before the first test, and open a session of their own on it
// for the account they need. The other tests queue a single reply on a scripted server, which lets
// them inspect the request body or send data the records refuse. Errors are compared by code:
// those the backend reports, and INTERNAL_ERROR for a successful reply that cannot be decoded.
class TestSubscriptionRepository : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt Test runs initTestCase first and skips the test functions if it fails, so a backend
        // that does not start is reported once, with its own error text.
        QVERIFY2(_backend.start(), qPrintable(_backend.errorText()));
    }

    void demoAccounts_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("plan");   // empty: no subscription
        QTest::addColumn<bool>("active");
        QTest::newRow("demo: active") << "demo@lumoravpn.com" << "Recarga 36" << true;
        // An overdue subscription is still returned as a success with its plan; only isActive()
        // turns false.
        QTest::newRow("seller: overdue") << "seller@lumoravpn.com" << "Básico" << false;
        QTest::newRow("admin: active in capitals") << "admin@lumoravpn.com" << "Familia" << true;
        QTest::newRow("two-factor user: none") << "2fa@lumoravpn.com" << "" << false;
    }
    void demoAccounts()
    {
        QFETCH(QString, email);
        QFETCH(QString, plan);
        // A new session for each row, so one account's sign-in does not carry over to the next.
        DevBackendSession session;
        QVERIFY(session.start(_backend, email));
        const auto current = QCoro::waitFor(session.container->subscriptionRepositoryProvider().getCurrent());
        // Having no subscription is reported as an error with its own code, not as a success
        // without data.
        if (plan.isEmpty()) {
            QCOMPARE(current.error().code, "SUBSCRIPTION_NOT_FOUND");
            return;
        }
        QVERIFY2(current.isSuccess(), failureText(current));
        QCOMPARE(current.data().plan.name, plan);
        QTEST(current.data().isActive(), "active");
    }

    void plansAndCheckout()
    {
        DevBackendSession session;
        QVERIFY(session.start(_backend, "2fa@lumoravpn.com"));
        // The reference points into the session's container, so the session has to stay alive
        // while it is used.
        SubscriptionRepository& repository = session.container->subscriptionRepositoryProvider();
        const auto plans = QCoro::waitFor(repository.getPlans());
        QVERIFY2(plans.isSuccess(), failureText(plans));
        QStringList slugs;
        for (const PlanDto& plan : plans.data())
            slugs << plan.slug;
        // Pins number and order of the plans. The checks below pick plans by position, and this
        // comparison ends the test before an index could miss.
        QCOMPARE(slugs, QStringList({"basico", "recarga-36", "familia", "prueba-7"}));
        QVERIFY(plans.data()[1].isPopular());
        // The trial plan at position 3 has its cap in MB and a validity in days.
        QCOMPARE(plans.data()[3].dataCapMb, 500);
        QCOMPARE(plans.data()[3].validityDays, 7);

        // Takes the id from the list just fetched, so the test does not depend on how the backend
        // numbers its plans.
        const auto checkout = QCoro::waitFor(repository.checkout(plans.data()[1].id));
        QVERIFY2(checkout.isSuccess(), failureText(checkout));
        // A page of the local server, so the demo can complete a payment.
        QCOMPARE(checkout.data().checkoutUrl,
                 _backend.baseUrl().toString() + "/checkout/" + checkout.data().sessionId);

        // An unknown plan keeps the backend's own error code instead of becoming a general one.
        const auto unknown = QCoro::waitFor(repository.checkout("no-such-plan"));
        QCOMPARE(unknown.error().code, "PLAN_NOT_FOUND");

        DevBackendSession signedOut;
        // Started without an email, so nobody is signed in. The plan list that worked above is now
        // refused, which shows that it needs an account.
        QVERIFY(signedOut.start(_backend, {}));
        QCOMPARE(QCoro::waitFor(signedOut.container->subscriptionRepositoryProvider().getPlans()).error().code,
                 "UNAUTHORIZED");
    }

    void checkoutSendsPlanAndMonthlyCycle()
    {
        ApiClientFixture f;
        SubscriptionRepositoryImpl repository(f.client);
        // Has to be queued before the checkout call below, which waits for this reply.
        f.server.enqueue("POST", "/v1/subscriptions/checkout",
                         FakeReply::json(200, R"({"data": {"checkout_url": "https:\/\/pay.example/c", "session_id": "s"}})"));
        const auto checkout = QCoro::waitFor(repository.checkout("p1"));
        QCOMPARE(checkout.data(), (CheckoutResponse{"https://pay.example/c", "s"}));
        // The caller passes just a plan id; the monthly cycle is added by the repository.
        // Comparing the raw body also fixes the order of the two keys.
        QCOMPARE(QString::fromUtf8(f.server.requests().first().body), QString(R"({"plan_id":"p1","billing_cycle":"monthly"})"));
    }

    void unreadableRepliesAreInternalErrors_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // A null subscription is an error, not a sign that the account has none.
        QTest::newRow("subscription data null") << QByteArray("GET") << "/v1/subscriptions/current"
                                                << QByteArray(R"({"data": null})");
        QTest::newRow("subscription without plan")
            << QByteArray("GET") << "/v1/subscriptions/current"
            << QByteArray(R"({"data": {"id": "s", "status": "active", "billing_cycle": "m",
                                       "current_period_start": "a", "current_period_end": "b"}})");
        // The device count in quotes makes the only plan unreadable, and the call fails instead of
        // returning an empty list.
        QTest::newRow("one plan unreadable") << QByteArray("GET") << "/v1/plans"
                                             << QByteArray(R"({"data": [{"id": "p", "name": "n", "slug": "s",
                                                                        "price_monthly": 1, "max_devices": "1"}]})");
        QTest::newRow("checkout without session") << QByteArray("POST") << "/v1/subscriptions/checkout"
                                                  << QByteArray(R"({"data": {"checkout_url": "https:\/\/x"}})");
    }
    void unreadableRepliesAreInternalErrors()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        ApiClientFixture f;
        SubscriptionRepositoryImpl repository(f.client);
        f.server.enqueue(method, path, FakeReply::json(200, body));
        QString code;
        // The path column also selects the method to call. Anything that ends in neither "current"
        // nor "plans" goes to checkout, so a row for another endpoint needs a branch of its own.
        if (path.endsWith("current"))
            code = QCoro::waitFor(repository.getCurrent()).error().code;
        else if (path.endsWith("plans"))
            code = QCoro::waitFor(repository.getPlans()).error().code;
        else
            code = QCoro::waitFor(repository.checkout("p1")).error().code;
        QCOMPARE(code, "INTERNAL_ERROR");
    }

private:
    // Belongs to the test object and not to a single test, so the process lasts through all of its
    // test functions.
    DevBackendProcess _backend;
};

LUMORA_TEST_GUILESS_MAIN(TestSubscriptionRepository)
#include "tst_subscription_repository.moc"
