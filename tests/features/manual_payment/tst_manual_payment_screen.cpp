// The manual payment screen through its controller, over the real registry and ApiClient against
// a scripted HTTPS backend on loopback: the status dialog on entry, the methods, the request and
// its instructions, and the "still shown" checks.
#include "features/manual_payment/presentation/manual_payment_controller.h"
#include "test_program.h"

#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/login_screen_controller.h"

#include "mounted_app.h"
#include "registry_fixture.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {
const QByteArray signedInUser = R"({"data":{"access_token":"a","refresh_token":"r","token_type":"Bearer",)"
                                R"("expires_in":3600,"user":{"id":"u1","email":"lucia@lumora.test","role":"user"}}})";

// The argument is pasted in as raw JSON, so it has to be a complete object. Reference code and
// expiry are fixed here, which is why the expected rows in request_data end with the same two
// entries.
QByteArray instructionsReply(const QByteArray& instructions)
{
    return R"({"data": {"request_id": "r9", "status": "pending", "reference_code": "LUM-123456",
                        "payment_instructions": )" + instructions + R"(, "expires_at": "2026-12-18T10:00:00Z"}})";
}

// Flattens the rows to "label=value", so that one comparison covers their order, number and text.
QStringList labelsOf(const QVariantList& rows)
{
    QStringList labels;
    for (const QVariant& row : rows)
        labels << row.toMap().value("label").toString() + "=" + row.toMap().value("value").toString();
    return labels;
}
} // namespace

// The tests script the server's replies before the controller asks for them. Where a fixture is
// used, the controller on the stack is declared after it and so is destroyed first, while the
// container it was given still exists.
class TestManualPaymentScreen : public QObject {
    Q_OBJECT
private slots:
    void statusOnEntry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("dialog"); // empty: no dialog

        // A whole amount keeps one decimal, 10 becoming "$10.0", while 4.99 further down stays as
        // it is. The timeline entries follow the three fixed lines in the order of the reply.
        QTest::newRow("in review in capitals, with timeline")
            << 200
            << QByteArray(R"({"data": {"request_id": "r1", "status": "IN_REVIEW", "plan_name": "Básico", "amount": 10,
                                       "timeline": [{"event": "Solicitud creada", "at": "t1"},
                                                    {"event": "Comprobante recibido", "at": "t2"}]}})")
            << QStringList{"Plan: Básico", "Amount: $10.0", "Status: In review", "Solicitud creada: t1",
                           "Comprobante recibido: t2"};
        QTest::newRow("pending without plan, amount or timeline")
            << 200 << QByteArray(R"({"data": {"request_id": "r1", "status": "pending"}})")
            << QStringList{"Plan: —", "Amount: —", "Status: Pending"};
        // The spelling without an underscore must read the same as IN_REVIEW above.
        QTest::newRow("inreview") << 200 << QByteArray(R"({"data": {"request_id": "r1", "status": "inreview", "amount": 4.99}})")
                                  << QStringList{"Plan: —", "Amount: $4.99", "Status: In review"};
        QTest::newRow("verified in capitals") << 200
                                              << QByteArray(R"({"data": {"request_id": "r1", "status": "VERIFIED"}})")
                                              << QStringList{};
        QTest::newRow("rejected") << 200 << QByteArray(R"({"data": {"request_id": "r1", "status": "rejected"}})")
                                  << QStringList{};
        QTest::newRow("no request yet") << 404
                                        << QByteArray(R"({"error": {"code": "PAYMENT_NOT_FOUND", "message": "x"}})")
                                        << QStringList{};
        // The reply has status 200 but no request_id, so it cannot be read as a request. It must
        // end like a failure, with no dialog and no error shown.
        QTest::newRow("unreadable") << 200 << QByteArray(R"({"data": {"status": "pending"}})") << QStringList{};
    }
    void statusOnEntry()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, dialog);
        RegistryFixture r;
        r.server.enqueue("GET", "/v1/manual-payments/status", FakeReply::json(status, body));
        ManualPaymentController screen;
        screen.setServices(r.container.get());
        // The spies are attached before the check starts, so a signal sent at any point during it
        // is counted.
        QSignalSpy shown(&screen, &ManualPaymentController::statusDialogRequested);
        QSignalSpy errors(&screen, &ManualPaymentController::errorOccurred);
        screen.checkExistingPayment();
        // Loading must be on as soon as the call returns. Without this check the wait below could
        // pass at once on a check that had not started.
        QVERIFY(screen.loading());
        QTRY_VERIFY(!screen.loading());
        QCOMPARE(shown.count(), dialog.isEmpty() ? 0 : 1);
        QCOMPARE(screen.statusLines(), dialog);
        QCOMPARE(errors.count(), 0); // failures are silent here
        QVERIFY(!screen.hasInstructions());
    }

    void methodsInOrder()
    {
        // No services are set: the list of methods and the selection work without the registry.
        ManualPaymentController screen;
        QStringList methods;
        for (const QVariant& method : screen.methods())
            methods << method.toMap().value("option").toString() + "=" + method.toMap().value("label").toString();
        QCOMPARE(methods, QStringList({"bank_transfer=Bank transfer (Zelle)", "crypto_manual=Cryptocurrency",
                                       "cash=Cash", "other=Other method"}));
        QCOMPARE(screen.selectedMethod(), "bank_transfer");
        // An unknown option is ignored and the earlier choice stays, so the selection remains one
        // of the listed options.
        screen.selectMethod("wire"); // not offered
        QCOMPARE(screen.selectedMethod(), "bank_transfer");
    }

    void request_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QByteArray>("instructions");
        QTest::addColumn<QStringList>("rows");

        // The reply also has a routing number, but no row is expected for it.
        QTest::newRow("bank transfer")
            << "bank_transfer" << "BankTransfer"
            << QByteArray(R"({"bank_name": "Banco Demo", "account_number": "pagos@lumoravpn.com",
                              "routing_number": "021", "amount": 4.99, "currency": "USD"})")
            << QStringList{"Bank=Banco Demo", "Account=pagos@lumoravpn.com", "Amount=4.99 USD",
                           "Reference=LUM-123456", "Expires=2026-12-18T10:00:00Z"};
        // Without a bank name or account number their rows are left out altogether, not shown
        // empty. The amount follows the same rule as in the status dialog: 25 becomes "25.0 USDT".
        QTest::newRow("cryptocurrency, whole amount")
            << "crypto_manual" << "CryptoManual" << QByteArray(R"({"amount": 25, "currency": "USDT"})")
            << QStringList{"Amount=25.0 USDT", "Reference=LUM-123456", "Expires=2026-12-18T10:00:00Z"};
        QTest::newRow("cash") << "cash" << "Cash" << QByteArray(R"({"amount": 5, "currency": "USD"})")
                              << QStringList{"Amount=5.0 USD", "Reference=LUM-123456", "Expires=2026-12-18T10:00:00Z"};
        QTest::newRow("other method") << "other" << "Other" << QByteArray(R"({"amount": 5, "currency": "USD"})")
                                      << QStringList{"Amount=5.0 USD", "Reference=LUM-123456",
                                                     "Expires=2026-12-18T10:00:00Z"};
    }
    void request()
    {
        QFETCH(QString, method);
        QFETCH(QString, sent);
        QFETCH(QByteArray, instructions);
        QFETCH(QStringList, rows);
        RegistryFixture r;
        r.server.enqueue("POST", "/v1/manual-payments/request", FakeReply::json(200, instructionsReply(instructions)));
        ManualPaymentController screen;
        screen.setServices(r.container.get());
        // Goes through the property system by name, as a QML assignment would, so the property's
        // write access is tested along with the request.
        screen.setProperty("selectedMethod", method);
        screen.requestPayment();
        QVERIFY(screen.loading());
        QTRY_VERIFY(screen.hasInstructions());
        // Checked without a retry: once the instructions can be seen, loading must already be
        // over.
        QVERIFY(!screen.loading());
        // Plan and billing cycle are the same for the four rows; only the method changes, for
        // example crypto_manual to CryptoManual.
        QCOMPARE(QString::fromUtf8(r.server.requestsTo("/v1/manual-payments/request").first().body),
                 QString(R"({"plan_id":"basic","billing_cycle":"Monthly","preferred_method":"%1"})").arg(sent));
        QCOMPARE(labelsOf(screen.instructionRows()), rows);
    }

    void failedRequestKeepsTheChoice()
    {
        RegistryFixture r;
        r.server.enqueue("POST", "/v1/manual-payments/request",
                         FakeReply::json(400, R"({"error": {"code": "VALIDATION_ERROR", "message": "Solicitud no válida."}})"));
        ManualPaymentController screen;
        screen.setServices(r.container.get());
        QSignalSpy errors(&screen, &ManualPaymentController::errorOccurred);
        screen.selectMethod("cash");
        screen.requestPayment();
        QTRY_COMPARE(errors.count(), 1);
        // The backend's own message reaches the user unchanged, not a general text or the error
        // code.
        QCOMPARE(errors.first().first().toString(), "Solicitud no válida.");
        QVERIFY(!screen.loading());
        QVERIFY(!screen.hasInstructions());
        QCOMPARE(screen.selectedMethod(), "cash");

        // This spy starts after the failed request, so its first entry can only come from
        // uploadProof. The message is read without waiting, so it has to be sent during the call.
        QSignalSpy messages(&screen, &ManualPaymentController::messageShown);
        screen.uploadProof();
        QCOMPARE(messages.first().first().toString(), "Select a payment proof");
    }

    // Each reply lands on a screen that is gone; the sanitizer build catches any touch of it.
    void repliesAfterClosingAreDropped_data()
    {
        QTest::addColumn<bool>("duringRequest");
        QTest::newRow("closed during the status check") << false;
        QTest::newRow("closed during the request") << true;
    }
    // Both replies are held back so that the test decides when they arrive. The screen is deleted
    // with one request still open, and only then is that reply let go.
    void repliesAfterClosingAreDropped()
    {
        QFETCH(bool, duringRequest);
        RegistryFixture r;
        FakeReply status = FakeReply::json(404, R"({"error": {"code": "PAYMENT_NOT_FOUND", "message": "x"}})");
        status.held = true;
        FakeReply request = FakeReply::json(200, instructionsReply(R"({"amount": 5, "currency": "USD"})"));
        request.held = true;
        r.server.enqueue("GET", "/v1/manual-payments/status", status);
        r.server.enqueue("POST", "/v1/manual-payments/request", request);
        // On the heap, so that it can be deleted in mid-request while the fixture's server and
        // container live on.
        auto* screen = new ManualPaymentController;
        screen->setServices(r.container.get());
        screen->checkExistingPayment();
        // Waits until the request has reached the server; deleting the screen earlier might leave
        // no reply to arrive late.
        QTRY_COMPARE(r.server.heldReplies(), 1);
        if (duringRequest) {
            // The status check has to finish first. After that the one held reply counted below is
            // the payment request's.
            r.server.releaseHeld();
            QTRY_VERIFY(!screen->loading());
            screen->requestPayment();
            QTRY_COMPARE(r.server.heldReplies(), 1);
        }
        delete screen;
        r.server.releaseHeld();
        // With the screen gone there is no signal to wait for, so a fixed time lets the late reply
        // arrive and be processed.
        QTest::qWait(200);
        QCOMPARE(r.server.heldReplies(), 0);
    }

    // The overlay stops the mouse only: a press from the keyboard while the request runs, and a
    // second one after, must not send a second request.
    void keyboardPressesSendOneRequest()
    {
        MountedApp app;
        app.server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, signedInUser));
        app.server.enqueue("GET", "/v1/manual-payments/status",
                           FakeReply::json(404, R"({"error": {"code": "PAYMENT_NOT_FOUND", "message": "x"}})"));
        FakeReply request = FakeReply::json(200, instructionsReply(R"({"amount": 5, "currency": "USD"})"));
        request.held = true;
        app.server.enqueue("POST", "/v1/manual-payments/request", request);
        QVERIFY(app.mount());
        // The login screen has to exist and the session check has to settle on unauthenticated
        // before login is called, otherwise the login would compete with the start-up.
        QTRY_VERIFY(app.window()->findChild<LoginScreenController*>());
        QTRY_COMPARE(app.container->authNotifierProvider().currentState().status, AuthStatus::unauthenticated);
        app.window()->findChild<LoginScreenController*>()->login("lucia@lumora.test", "secret-pass", true);
        AppRouter& router = app.container->appRouterProvider();
        // Arriving at the home route shows that the login went through; only then is the payment
        // route opened.
        QTRY_COMPARE(router.location(), "/");
        QVERIFY(router.go("/account/manual-payment"));
        QQuickItem* button = nullptr;
        // The assignment is inside the condition so that the lookup is repeated until the item
        // exists and is visible.
        QTRY_VERIFY((button = app.item("requestInstructionsButton")) && button->isVisible());
        auto* screen = MountedApp::controllerAround<ManualPaymentController>(button);
        QVERIFY(screen);
        // The status check on entry also sets loading. The first press must come after it, or it
        // could be ignored for the wrong reason.
        QTRY_VERIFY(!screen->loading());
        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(app.window(), Qt::Key_Space);
        // The first press has reached the server and its reply is held, so the next two presses
        // fall while the request is running.
        QTRY_COMPARE(app.server.heldReplies(), 1);
        QTest::keyClick(app.window(), Qt::Key_Space);
        QTest::keyClick(app.window(), Qt::Key_Space);
        // Nothing signals that a request was not sent, so the test allows time for a wrong one to
        // arrive before counting.
        QTest::qWait(200);
        QCOMPARE(app.server.requestsTo("/v1/manual-payments/request").size(), 1);
        app.server.releaseHeld();
        QTRY_VERIFY(screen->hasInstructions());
        // Counted again after the reply, in case the extra presses were only put off until loading
        // ended.
        QCOMPARE(app.server.requestsTo("/v1/manual-payments/request").size(), 1);
    }
};

LUMORA_TEST_MAIN(TestManualPaymentScreen)
#include "tst_manual_payment_screen.moc"
