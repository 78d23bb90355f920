// VoucherRepositoryImpl over the real ApiClient against lumora-devbackend: each demo code works
// once and activates its plan; the backend's refusals arrive as its codes and messages.
#include "features/subscription/domain/subscription_repository.h"
#include "features/voucher/domain/voucher_repository.h"
#include "test_program.h"

#include "dev_backend_session.h"
#include "test_compare.h"

#include <QtTest>

using namespace lumora;
using namespace lumora::test;

// Redeems vouchers through a session's repositories and checks both the reply and the subscription
// that results. One backend process, started before the first test, serves them all, while each
// test or table row opens its own session for an email. The repository calls are coroutines, so
// QCoro::waitFor blocks until each has finished and the next step sees its effect.
class TestVoucherRepository : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so none runs without a backend.
        QVERIFY2(_backend.start(), qPrintable(_backend.errorText()));
    }

    void eachCodeRedeemsOnce()
    {
        DevBackendSession session;
        QVERIFY(session.start(_backend, "2fa@lumoravpn.com"));
        VoucherRepository& vouchers = session.container->voucherRepositoryProvider();
        SubscriptionRepository& subscriptions = session.container->subscriptionRepositoryProvider();
        // The account must start without a subscription; otherwise the plan found later would not
        // prove that redeeming activated it.
        QCOMPARE(QCoro::waitFor(subscriptions.getCurrent()).error().code, "SUBSCRIPTION_NOT_FOUND");

        // Lower case here, upper case in the second attempt: its refusal as already used shows
        // that both spellings reach the same voucher.
        const auto first = QCoro::waitFor(vouchers.redeem("vorer-7k2m-9qxp-4tza"));
        QVERIFY2(first.isSuccess(), failureText(first));
        QVERIFY(first.data().redeemed);
        QCOMPARE(first.data().planName, "Recarga 36");
        QCOMPARE(first.data().durationDays, 30);
        const auto now = QCoro::waitFor(subscriptions.getCurrent());
        QVERIFY2(now.isSuccess(), failureText(now));
        QCOMPARE(now.data().plan.slug, "recarga-36");
        QVERIFY(now.data().isActive());

        const auto again = QCoro::waitFor(vouchers.redeem("VORER-7K2M-9QXP-4TZA"));
        QCOMPARE(again.error().code, "VOUCHER_ALREADY_USED");
        QCOMPARE(again.error().message, "Este código ya fue canjeado.");
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown") << "demo@lumoravpn.com" << "VORER-AAAA-BBBB-CCCC" << "VOUCHER_NOT_FOUND";
        QTest::newRow("used before") << "demo@lumoravpn.com" << "VORER-USED-0000-0001" << "VOUCHER_ALREADY_USED";
        QTest::newRow("expired") << "demo@lumoravpn.com" << "VORER-OLD0-2020-0001" << "VOUCHER_EXPIRED";
        // Eight letters without prefix or dashes are refused for their format, while a well-shaped
        // but unknown code gets VOUCHER_NOT_FOUND.
        QTest::newRow("not shaped like a voucher") << "demo@lumoravpn.com" << "ABCDEFGH" << "INVALID_VOUCHER_FORMAT";
        // The empty email opens a session with nobody signed in.
        QTest::newRow("signed out") << "" << "VORER-3HDF-8WNC-6YBE" << "UNAUTHORIZED";
    }
    void refusals()
    {
        QFETCH(QString, email);
        QFETCH(QString, code);
        DevBackendSession session;
        QVERIFY(session.start(_backend, email));
        // QTEST reads the expected value from the "error" column itself, so that column needs no
        // QFETCH.
        QTEST(QCoro::waitFor(session.container->voucherRepositoryProvider().redeem(code)).error().code, "error");
    }

private:
    // Being a member, it outlives the sessions, which are locals of the tests.
    DevBackendProcess _backend;
};

LUMORA_TEST_GUILESS_MAIN(TestVoucherRepository)
#include "tst_voucher_repository.moc"
