// ManualPaymentRepositoryImpl over the real ApiClient against lumora-devbackend: the demo
// accounts' requests, a new request and its instructions, and what the request body carries.
#include "features/manual_payment/data/manual_payment_repository_impl.h"
#include "test_program.h"

#include "api_client_fixture.h"
#include "dev_backend_session.h"
#include "test_compare.h"

#include <QtTest>

using namespace lumora;
using namespace lumora::test;

// Qt Test runs the slots in declaration order and they share one backend process. demoStatuses
// therefore reads the admin account's verified request before aRequestBecomesTheLatest puts newer,
// pending ones on the same account.
class TestManualPaymentRepository : public QObject {
    Q_OBJECT
private slots:
    // A failure here makes Qt Test skip the test functions, so none of them runs against a backend
    // that did not start.
    void initTestCase()
    {
        QVERIFY2(_backend.start(), qPrintable(_backend.errorText()));
    }

    void demoStatuses_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("status"); // empty: no request yet
        QTest::newRow("demo: pending") << "demo@lumoravpn.com" << "pending";
        // The capitals are expected back unchanged: the repository passes the status on as the
        // backend spells it.
        QTest::newRow("seller: in review") << "seller@lumoravpn.com" << "IN_REVIEW";
        QTest::newRow("admin: verified") << "admin@lumoravpn.com" << "verified";
        QTest::newRow("two-factor user: none") << "2fa@lumoravpn.com" << "";
    }
    void demoStatuses()
    {
        QFETCH(QString, email);
        QFETCH(QString, status);
        DevBackendSession session;
        QVERIFY(session.start(_backend, email));
        const auto read = QCoro::waitFor(session.container->manualPaymentRepositoryProvider().getStatus());
        // An account without a request answers with a failure, so this row has to end before
        // anything reads data().
        if (status.isEmpty()) {
            QCOMPARE(read.error().code, "PAYMENT_NOT_FOUND");
            return;
        }
        QVERIFY2(read.isSuccess(), failureText(read));
        QCOMPARE(read.data().status, status);
    }

    void aRequestBecomesTheLatest()
    {
        DevBackendSession session;
        QVERIFY(session.start(_backend, "admin@lumoravpn.com"));
        ManualPaymentRepository& payments = session.container->manualPaymentRepositoryProvider();
        const auto bank = QCoro::waitFor(payments.requestPayment("monthly", "basic", "bank_transfer"));
        QVERIFY2(bank.isSuccess(), failureText(bank));
        QVERIFY(bank.data().paymentInstructions.bankName);
        QVERIFY(bank.data().referenceCode.startsWith("LUM-"));
        QCOMPARE(bank.data().paymentInstructions.currency, "USD");

        const auto cash = QCoro::waitFor(payments.requestPayment("monthly", "basic", "cash"));
        QVERIFY2(cash.isSuccess(), failureText(cash));
        // Both fields are optionals: a bank transfer must carry a bank name, while a cash request
        // must leave them unset, which an empty string would not satisfy.
        QCOMPARE(cash.data().paymentInstructions.bankName, std::nullopt);
        QCOMPARE(cash.data().paymentInstructions.accountNumber, std::nullopt);

        const auto latest = QCoro::waitFor(payments.getStatus());
        // Two requests have been made by now. The id must be that of the second, cash one, and the
        // timeline holds its single entry without the bank request's.
        QCOMPARE(latest.data().requestId, cash.data().requestId);
        QCOMPARE(latest.data().status, "pending");
        QCOMPARE(latest.data().timeline.size(), 1);
    }

    void requestBodyInOrder_data()
    {
        QTest::addColumn<QString>("cycle");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("body");
        QTest::newRow("as the screen sends it") << "monthly" << "crypto_manual"
                                                << R"({"plan_id":"basic","billing_cycle":"Monthly","preferred_method":"CryptoManual"})";
        QTest::newRow("other spellings") << "ANNUAL" << "Bank_Transfer"
                                         << R"({"plan_id":"basic","billing_cycle":"Yearly","preferred_method":"BankTransfer"})";
    }
    void requestBodyInOrder()
    {
        QFETCH(QString, cycle);
        QFETCH(QString, method);
        QFETCH(QString, body);
        ApiClientFixture f;
        ManualPaymentRepositoryImpl payments(f.client);
        // A failing reply will do because the result is ignored and only what was sent counts.
        // waitFor returns after the reply, so the request is already recorded when its body is
        // read.
        f.server.enqueue("POST", "/v1/manual-payments/request", FakeReply::json(400, "{}"));
        QCoro::waitFor(payments.requestPayment(cycle, "basic", method));
        // Compared as text, not as parsed JSON, so a changed key order fails too.
        QCOMPARE(QString::fromUtf8(f.server.requests().first().body), body);
    }

private:
    DevBackendProcess _backend;
};

LUMORA_TEST_GUILESS_MAIN(TestManualPaymentRepository)
#include "tst_manual_payment_repository.moc"
