// The redeem screen: its input filter and rule, and the redemption flow through the real
// registry and ApiClient against a scripted HTTPS backend on loopback.
#include "core/di/async_value.h"
#include "core/router/app_router.h"
#include "features/subscription/data/subscription_dto.h"
#include "features/voucher/presentation/redeem_controller.h"
#include "features/voucher/presentation/voucher_code_formatter.h"
#include "features/voucher/presentation/voucher_validator.h"
#include "test_program.h"

#include "mounted_app.h"
#include "registry_fixture.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {
// Key by key, as typed (QTest::keyClicks only takes widgets).
void typeKeys(QWindow* window, const char* text)
{
    // Each character is a separate press and release to the window's focused item, so the input
    // filter runs after every key and not once on the whole text. An empty string sends nothing.
    for (const char* key = text; *key; ++key)
        QTest::keyClick(window, *key);
}

// The complete readable reply. Tests derive variants by replacing parts of this text, so its
// spacing matters to them.
const QByteArray redeemed = R"({"data": {"redeemed": true, "plan_name": "Recarga 36", "duration_days": 30,
                                         "active_until": "2027-01-14"}})";
}

// The filter and rule tests call plain functions; the others build their own RegistryFixture or
// MountedApp and script the backend first. submit() starts a request and returns, so results are
// waited for with QTRY, and a held reply keeps the screen loading for as long as a test needs.
class TestRedeemScreen : public QObject {
    Q_OBJECT
private slots:
    // `text`/`cursor`: the field after the user's edit; the filter answers what it shows.
    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("shownCursor");

        // The rows follow one rule for the cursor: it moves back by the number of characters the
        // filter removed anywhere in the text, then is kept between 0 and the shown length.
        // Cutting to 22 does not count as removing.
        QTest::newRow("lower case typed") << "vorer-a" << 7 << "VORER-A" << 7;
        QTest::newRow("blank typed at the end") << "VORER " << 6 << "VORER" << 5;
        QTest::newRow("underscore typed in the middle") << "VO_RER" << 3 << "VORER" << 2;
        // Dot and blank are removed: 4 - 2 = 2, right behind "VO".
        QTest::newRow("dot and blank pasted before the cursor") << "VO. RER" << 4 << "VORER" << 2;
        // Removals behind the cursor count as well: two characters go, so 2 - 2 = 0, although
        // nothing before the cursor changed.
        QTest::newRow("removed characters after the cursor") << "AB.C D" << 2 << "ABCD" << 0;
        // Upper-casing does not bring ñ and ú into A-Z, so both go and the cursor moves from 7 to
        // 5; digits and dashes stay.
        QTest::newRow("letters outside A-Z") << "ñandú-1" << 7 << "AND-1" << 5;
        QTest::newRow("no dash inserted") << "VORERABCD" << 9 << "VORERABCD" << 9;
        QTest::newRow("exactly 22") << "VORER-AAAA-BBBB-CCCC12" << 22 << "VORER-AAAA-BBBB-CCCC12" << 22;
        QTest::newRow("paste longer than 22 is cut") << "vorer-aaaa-bbbb-cccc-dddd" << 25 << "VORER-AAAA-BBBB-CCCC-D"
                                                     << 22;
        // 33 characters with 8 blanks leave 25 after filtering, then the cut makes it 22. Cutting
        // first would lose more of the code. The cursor goes 33 - 8 = 25 and is limited to 22.
        QTest::newRow("long paste with junk, cut after filtering")
            << "  vorer aaaa bbbb cccc dddd eeee " << 33 << "VORERAAAABBBBCCCCDDDDE" << 22;
        // 26 letters lose the last four to the cut, but none to the filter, so the cursor keeps
        // its place at 3.
        QTest::newRow("cursor in a long text stays") << "ABCDEFGHIJKLMNOPQRSTUVWXYZ" << 3 << "ABCDEFGHIJKLMNOPQRSTUV" << 3;
        QTest::newRow("all removed") << "__ ." << 4 << "" << 0;
    }
    void filter()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, shown);
        QFETCH(int, shownCursor);
        // The extra parentheses keep the comma inside the braces from being read as a further
        // macro argument.
        QCOMPARE(VoucherCodeFormatter::format(text, cursor), (VoucherCodeFormatter::Edit{shown, shownCursor}));
    }

    void rule_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // An empty message means the code is accepted. Having no text at all gets its own message,
        // apart from having too little.
        QTest::newRow("empty") << "" << "Enter a code";
        // Eight characters long and still incomplete: dashes do not count towards the minimum of
        // 8.
        QTest::newRow("dashes only") << "--------" << "Incomplete code";
        QTest::newRow("prefix, dash, two digits (7)") << "VORER-12" << "Incomplete code";
        QTest::newRow("prefix, dash, three digits (8)") << "VORER-123" << "";
        // Neither the dash nor the prefix is required; the backend decides whether such a code
        // exists.
        QTest::newRow("8 letters without dash") << "ABCDEFGH" << "";
        QTest::newRow("full code") << "VORER-AAAA-BBBB-CCCC" << "";
    }
    void rule()
    {
        QFETCH(QString, code);
        QTEST(VoucherValidator::validate(code), "message");
    }

    void linkCodeIsShownUpperCasedAndWaits()
    {
        RegistryFixture r;
        RedeemController screen;
        screen.setServices(r.container.get());
        // From the link as given: upper-cased, neither filtered nor cut.
        screen.setProperty("initialCode", "vorer-7k2m-9qxp-4tza extra");
        QCOMPARE(screen.code(), "VORER-7K2M-9QXP-4TZA EXTRA");
        // Time for a request to arrive if setting the code had started one.
        QTest::qWait(50);
        QCOMPARE(r.requestsTo("/v1/vouchers/redeem"), 0); // nothing until the user presses the button
        // The first edit filters the whole text.
        const QVariantMap edited = screen.edit("VORER-7K2M-9QXP-4TZA EXTRA", 26);
        // Without the blank, 25 of the 26 characters remain, and the cut to 22 keeps "EX" of
        // "EXTRA". edit() both returns the text for the field and stores it as the code.
        QCOMPARE(edited.value("text").toString(), "VORER-7K2M-9QXP-4TZAEX");
        QCOMPARE(screen.code(), "VORER-7K2M-9QXP-4TZAEX");
    }

    void invalidCodesSendNothing()
    {
        RegistryFixture r;
        RedeemController screen;
        screen.setServices(r.container.get());
        // Nothing has been typed, so the empty code is refused on the spot, before any request.
        screen.submit();
        QCOMPARE(screen.codeError(), "Enter a code");
        // Eight characters with the dash, but seven that count.
        screen.edit("VORER-12", 8);
        screen.submit();
        QCOMPARE(screen.codeError(), "Incomplete code");
        QVERIFY(!screen.loading());
        QTest::qWait(50);
        QCOMPARE(r.requestsTo("/v1/vouchers/redeem"), 0);
    }

    void redemption_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("snack");

        QTest::newRow("redeemed") << 200 << redeemed << true << "";
        // Success depends on a readable reply, not on its "redeemed" flag. The copy is needed
        // because replace() works in place and the original is const; the searched text must match
        // it to the blank, or this row would repeat the one above.
        QTest::newRow("redeemed false still succeeds")
            << 200 << QByteArray(redeemed).replace("\"redeemed\": true", "\"redeemed\": false") << true << "";
        QTest::newRow("already used") << 409
                                      << QByteArray(R"({"error": {"code": "VOUCHER_ALREADY_USED", "message": "Este código ya fue canjeado."}})")
                                      << false << "Este código ya fue canjeado.";
        // The plan name and dates are missing, so this fails despite status 200. An empty "snack"
        // on a failing row means that one error is expected but its text is not checked.
        QTest::newRow("unreadable reply") << 200 << QByteArray(R"({"data": {"redeemed": true}})") << false << "";
    }
    void redemption()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeds);
        QFETCH(QString, snack);
        RegistryFixture r;
        FakeReply reply = FakeReply::json(status, body);
        // Held so that the loading state can be looked at before the answer ends it.
        reply.held = true;
        r.server.enqueue("POST", "/v1/vouchers/redeem", reply);
        RedeemController screen;
        screen.setServices(r.container.get());
        QSignalSpy errors(&screen, &RedeemController::errorOccurred);
        // 21 characters with a leading blank; the filter drops it and upper-cases the rest, and
        // the request body below shows that the filtered code is what is sent.
        screen.edit(" vorer-7k2m-9qxp-4tza", 21);
        screen.submit();
        QCOMPARE(screen.codeError(), "");
        QVERIFY(screen.loading());
        QTRY_COMPARE(r.server.heldReplies(), 1);
        QCOMPARE(QString::fromUtf8(r.server.requestsTo("/v1/vouchers/redeem").first().body),
                 QString(R"({"code":"VORER-7K2M-9QXP-4TZA"})"));
        r.server.releaseHeld();
        QTRY_VERIFY(!screen.loading());
        QCOMPARE(screen.redeemed(), succeeds);
        // Counted without a further wait: by the time loading ends, the error must already have
        // been reported, and exactly once.
        QCOMPARE(errors.count(), succeeds ? 0 : 1);
        if (succeeds) {
            QCOMPARE(screen.planName(), "Recarga 36");
            QCOMPARE(screen.durationDays(), 30);
            QCOMPARE(screen.durationText(), "30 days");
            QCOMPARE(screen.activeUntil(), "2027-01-14");
        } else {
            QCOMPARE(screen.code(), "VORER-7K2M-9QXP-4TZA"); // kept for another attempt
            if (!snack.isEmpty())
                QCOMPARE(errors.first().first().toString(), snack);
        }
    }

    // Enter in the field reaches it under the loading overlay: pressed again while the code is
    // being redeemed, and again after, it sends nothing more.
    void doubleEnterRedeemsOnce()
    {
        MountedApp app;
        FakeReply reply = FakeReply::json(200, redeemed);
        reply.held = true;
        app.server.enqueue("POST", "/v1/vouchers/redeem", reply);
        // Queued as a trap: a second request would get this refusal, and its text would appear on
        // the page.
        app.server.enqueue("POST", "/v1/vouchers/redeem",
                           FakeReply::json(409, R"({"error": {"code": "VOUCHER_ALREADY_USED", "message": "Este código ya fue canjeado."}})"));
        QVERIFY(app.mount());
        AppRouter& router = app.container->appRouterProvider();
        QTRY_COMPARE(router.location(), "/auth/login");
        // The redeem page can be reached without a session; signing in is not part of this test.
        QVERIFY(router.push("/redeem"));
        QQuickItem* field = nullptr;
        QTRY_VERIFY((field = app.item("voucherCode")) && field->isVisible());
        field->forceActiveFocus();
        typeKeys(app.window(), "vorer-7k2m-9qxp-4tza");
        QCOMPARE(field->property("text").toString(), "VORER-7K2M-9QXP-4TZA");
        QTest::keyClick(app.window(), Qt::Key_Return);
        // The first request is at the backend and unanswered, so the next two presses come while
        // the code is being redeemed.
        QTRY_COMPARE(app.server.heldReplies(), 1);
        QTest::keyClick(app.window(), Qt::Key_Return);
        // Key_Enter is the keypad's key, a different code from Key_Return; both have to be
        // ignored.
        QTest::keyClick(app.window(), Qt::Key_Enter);
        QTest::qWait(200);
        QCOMPARE(app.server.requestsTo("/v1/vouchers/redeem").size(), 1);
        app.server.releaseHeld();
        // Looks up the controller from the field on the page, so the test reads the one the user
        // is working with.
        auto* screen = MountedApp::controllerAround<RedeemController>(field);
        QVERIFY(screen);
        QTRY_VERIFY(screen->redeemed());
        QTRY_VERIFY(!app.textItems("Recarga 36").isEmpty());
        QVERIFY(app.textItems("Este código ya fue canjeado.").isEmpty());
    }

    // The plan a code activates shows on the Account tab at once: the subscription is fetched again.
    void redeemedPlanReachesTheAccount()
    {
        RegistryFixture r;
        QVERIFY(r.signIn());
        const QByteArray before = R"({"data": {"id": "s1", "status": "active", "billing_cycle": "monthly",
            "current_period_start": "2026-12-01T00:00:00Z", "current_period_end": "2027-01-01T00:00:00Z",
            "plan": {"id": "p1", "name": "Básico", "slug": "basico", "price_monthly": 4.99, "max_devices": 1}}})";
        // The search for "Básico" touches only the name, as the slug is spelled "basico". The two
        // replies thus differ in the plan name alone, which tells them apart at the end.
        r.server.enqueue("GET", "/v1/subscriptions/current",
                         QList<FakeReply>{FakeReply::json(200, before), FakeReply::json(200, QByteArray(before).replace("Básico", "Recarga 36"))});
        AsyncValue& subscription = r.container->subscriptionProvider();
        // Stands in for an open Account tab: it starts the first fetch and keeps the provider
        // watched, so that a later refetch has someone to serve. The release() at the end pairs
        // with it.
        subscription.observe();
        QTRY_COMPARE(subscription.status(), AsyncValue::Data);
        r.server.enqueue("POST", "/v1/vouchers/redeem", FakeReply::json(200, redeemed));
        RedeemController screen;
        screen.setServices(r.container.get());
        screen.edit("VORER-7K2M-9QXP-4TZA", 20);
        screen.submit();
        QTRY_VERIFY(screen.redeemed());
        QTRY_COMPARE(r.requestsTo("/v1/subscriptions/current"), 2);
        // The second request is counted before its reply is read, so the new name is waited for
        // separately.
        QTRY_VERIFY(subscription.value().value<SubscriptionDto>().plan.name == "Recarga 36");
        subscription.release();
    }

    // Signed out, a refusal for want of a session asks for a sign-in instead of calling the
    // session expired; other refusals keep the backend's words.
    void signedOutRefusalAsksToSignIn()
    {
        RegistryFixture r;
        AppRouter& router = r.container->appRouterProvider();
        QTRY_COMPARE(router.location(), "/auth/login");
        // The first reply is the refusal for want of a session, the second an ordinary one; they
        // are given out in this order to the two submits.
        r.server.enqueue("POST", "/v1/vouchers/redeem",
                         QList<FakeReply>{FakeReply::json(401, R"({"error": {"code": "UNAUTHORIZED", "message": "Sesión expirada. Inicia sesión de nuevo."}})"),
                                          FakeReply::json(409, R"({"error": {"code": "VOUCHER_ALREADY_USED", "message": "Este código ya fue canjeado."}})")});
        RedeemController screen;
        screen.setServices(r.container.get());
        QSignalSpy errors(&screen, &RedeemController::errorOccurred);
        screen.edit("VORER-7K2M-9QXP-4TZA", 20);
        screen.submit();
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.last().first().toString(), "Sign in first to redeem this code.");
        // submit() sends nothing while a redemption is running, so the second one has to wait
        // until loading is over, not just until the error was reported.
        QTRY_VERIFY(!screen.loading());
        // No new edit: the refused code is still in the screen and can be sent again as it is.
        screen.submit();
        QTRY_COMPARE(errors.count(), 2);
        QCOMPARE(errors.last().first().toString(), "Este código ya fue canjeado.");
    }

    void closedMeanwhileShowsNothing()
    {
        RegistryFixture r;
        FakeReply reply = FakeReply::json(200, redeemed);
        reply.held = true;
        r.server.enqueue("POST", "/v1/vouchers/redeem", reply);
        AppRouter& router = r.container->appRouterProvider();
        QVERIFY(router.push("/redeem/VORER-7K2M-9QXP-4TZA"));
        auto* screen = new RedeemController;
        screen->setServices(r.container.get());
        // Set by name, as the page does with the code from a link; submit() then plays the user's
        // press.
        screen->setProperty("initialCode", "VORER-7K2M-9QXP-4TZA");
        screen->submit();
        QTRY_COMPARE(r.server.heldReplies(), 1);
        delete screen;
        r.server.releaseHeld();
        QTest::qWait(200);
        // The late success has no screen left to act on, so the router must stay where it was.
        QCOMPARE(router.location(), "/redeem/VORER-7K2M-9QXP-4TZA");
    }

    void startBrowsingReplacesTheStack()
    {
        RegistryFixture r;
        QVERIFY(r.signIn());
        AppRouter& router = r.container->appRouterProvider();
        // Starting from another tab makes the result telling: merely going back would end on
        // branch 2, not on "/".
        router.selectBranch(2);
        QVERIFY(router.push("/redeem"));
        RedeemController screen;
        screen.setServices(r.container.get());
        screen.startBrowsing();
        QCOMPARE(router.location(), "/");
        QVERIFY(!router.canPop()); // no way back to the redeem screen
    }

    void closeLeavesTheScreen()
    {
        RegistryFixture r;
        AppRouter& router = r.container->appRouterProvider();
        // The start page settles asynchronously, and close() is expected to come back to it, so it
        // has to be in place before the push.
        QTRY_COMPARE(router.location(), "/auth/login");
        RedeemController screen;
        screen.setServices(r.container.get());
        QVERIFY(router.push("/redeem"));
        // Pushed on top of the login page, so closing simply goes back to it.
        screen.close();
        QCOMPARE(router.location(), "/auth/login");
        // Opened by a link at start, nothing lies below: the start page takes its place.
        QVERIFY(router.go("/redeem/ABC"));
        // go() replaces the stack and leaves nothing to go back to. close() has to pick a
        // destination itself, and signed out that ends on the login page.
        QVERIFY(!router.canPop());
        screen.close();
        QCOMPARE(router.location(), "/auth/login");
    }
};

LUMORA_TEST_MAIN(TestRedeemScreen)
#include "tst_redeem_screen.moc"
