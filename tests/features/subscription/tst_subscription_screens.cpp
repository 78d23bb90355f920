// The Account tab and the plans screen, driven through their controllers over the real registry
// entries, ApiClient and a scripted HTTPS backend on loopback: card states, the refetch when the
// application comes back to the front, the checkout page and the "still shown" checks.
#include "core/di/async_value.h"
#include "core/di/service_container.h"
#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/login_screen_controller.h"
#include "features/subscription/presentation/plans_controller.h"
#include "features/subscription/presentation/subscription_controller.h"
#include "test_program.h"

#include "fake_url_opener.h"
#include "mounted_app.h"
#include "registry_fixture.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {
// Test data goes through placeholders: moc misreads raw strings with an odd number of quotes.
QByteArray planJson(const char* id, const char* slug, const char* rest = "")
{
    // Replacement is case-sensitive, so ID changes the id and the name ("Plan p1") but not the
    // "id" key. REST sits right behind the 3, so extra fields must bring their own leading comma:
    // `, "data_cap_gb": 50` gives `"max_devices": 3, "data_cap_gb": 50}`, and the default ""
    // leaves the object as it is.
    return QByteArray(R"({"id": "ID", "name": "Plan ID", "slug": "SLUG", "price_monthly": 9.99, "max_devices": 3REST})")
        .replace("ID", id)
        .replace("SLUG", slug)
        .replace("REST", rest);
}

// The plan in here has a data cap but no speed limit, and the period ends in a full timestamp
// while it starts with a bare date. The Data, Speed and Expires lines expected in
// subscriptionCard() rest on these values, so change them together.
QByteArray subscriptionReply(const char* status)
{
    return QByteArray(R"({"data": {"id": "s1", "plan": PLAN, "status": "STATUS", "billing_cycle": "monthly",
                                   "current_period_start": "2026-12-01", "current_period_end": "2027-01-01T00:00:00Z"}})")
        .replace("PLAN", planJson("p1", "basico", R"(, "data_cap_gb": 50)"))
        .replace("STATUS", status);
}

using Registry = RegistryFixture;

// Two adjacent literals joined into one login reply. The cut falls between two fields, so each
// half keeps an even number of quotes for moc.
const QByteArray signedInUser = R"({"data":{"access_token":"a","refresh_token":"r","token_type":"Bearer",)"
                                R"("expires_in":3600,"user":{"id":"u1","email":"lucia@lumora.test","role":"user"}}})";

// Depth-first search through the visual tree (childItems), which also holds items that a QObject
// search from the window can miss, such as delegates made by a repeater. The first visible match
// wins.
QQuickItem* visibleItem(QQuickItem* root, const QString& name)
{
    // isVisible() also takes hidden parents into account, so an item of that name on a covered
    // page whose parent is hidden is passed over.
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = visibleItem(child, name))
            return found;
    }
    // Null means "not there yet" to callers, which ask again in QTRY_VERIFY until the page is
    // built.
    return nullptr;
}
} // namespace

// Each test builds its own Registry or MountedApp, so replies, request counts and sign-in state
// never carry over from one to the next. Replies have to be queued before the controller gets its
// services, because setServices() starts the fetch. A held reply stops the flow half-way until
// releaseHeld(), which is how the tests look at what is shown in between.
class TestSubscriptionScreens : public QObject {
    Q_OBJECT
private slots:
    void subscriptionCard_data()
    {
        // "status" and "body" script the backend; the other three columns are the expected card,
        // and QTEST reads them by name without a QFETCH.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("card");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("badge");

        const int present = SubscriptionController::Subscription;
        const int absent = SubscriptionController::NoSubscription;
        QTest::newRow("active") << 200 << subscriptionReply("active") << present << true << "Active";
        // The status is compared without regard to case, and the badge has its own fixed spelling:
        // "ACTIVE" still shows "Active".
        QTest::newRow("active in capitals") << 200 << subscriptionReply("ACTIVE") << present << true << "Active";
        // A status other than active keeps the card, but without the active mark and with the
        // backend's word unchanged as the badge.
        QTest::newRow("other status shown as sent") << 200 << subscriptionReply("past_due") << present << false
                                                    << "past_due";
        QTest::newRow("not found") << 404
                                   << QByteArray(R"({"error": {"code": "SUBSCRIPTION_NOT_FOUND", "message": "x"}})")
                                   << absent << false << "";
        QTest::newRow("data null") << 200 << QByteArray(R"({"data": null})") << absent << false << "";
        // A reply without plan or status cannot be read as a subscription. The card treats it like
        // having none, not as an error of its own.
        QTest::newRow("unreadable") << 200 << QByteArray(R"({"data": {"id": "s1"}})") << absent << false << "";
    }
    void subscriptionCard()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Registry r;
        r.server.enqueue("GET", "/v1/subscriptions/current", FakeReply::json(status, body));
        SubscriptionController screen;
        screen.setServices(r.container.get());
        // Checked before the event loop runs again, so the reply cannot have been handled yet and
        // the screen must begin in Loading.
        QCOMPARE(int(screen.cardState()), int(SubscriptionController::Loading));
        QTRY_VERIFY(screen.cardState() != SubscriptionController::Loading);
        QTEST(int(screen.cardState()), "card");
        QTEST(screen.active(), "active");
        QTEST(screen.statusText(), "badge");
        // Title and details are meaningful only with a subscription; the rows without one end
        // here.
        if (screen.cardState() != SubscriptionController::Subscription)
            return;
        // The title puts "Plan " before the plan's name, and the test plan is itself named "Plan
        // p1", hence the doubled word.
        QCOMPARE(screen.planTitle(), "Plan Plan p1");
        // The order of the lines counts, as lists compare element by element. The plan carries
        // max_devices 3 and data_cap_gb 50 but no speed field, which reads as "Unlimited". The end
        // date is shown exactly as the backend sent it.
        const QVariantList expected{
            QVariantMap{{"label", "Devices"}, {"value", "3 max"}},
            QVariantMap{{"label", "Speed"}, {"value", "Unlimited"}},
            QVariantMap{{"label", "Data"}, {"value", "50 GB/mo"}},
            QVariantMap{{"label", "Expires"}, {"value", "2027-01-01T00:00:00Z"}},
        };
        QCOMPARE(screen.details(), expected);
    }

    void userCardFollowsTheSignInState()
    {
        Registry r;
        r.server.enqueue("GET", "/v1/subscriptions/current", FakeReply::json(404, "{}"));
        SubscriptionController screen;
        screen.setServices(r.container.get());
        // Signed out, the card falls back to the initial "U", an empty address and the role
        // "user".
        QCOMPARE(screen.userInitial(), "U");
        QCOMPARE(screen.userEmail(), "");
        QCOMPARE(screen.userRole(), "user");
        QSignalSpy changed(&screen, &SubscriptionController::changed);
        QVERIFY(r.signIn("seller"));
        // At least one signal is asked for, not an exact number, so signing in may notify in
        // several steps.
        QVERIFY(changed.count() > 0);
        QCOMPARE(screen.userInitial(), "A");
        QCOMPARE(screen.userEmail(), "ana@lumora.test");
        QCOMPARE(screen.userRole(), "seller");
    }

    void comingBackToTheFrontFetchesAgain()
    {
        Registry r;
        // The held reply answers the second request, the one caused by coming back. The 404s
        // around it make each change of the card visible: none, then a subscription, then none
        // again.
        FakeReply held = FakeReply::json(200, subscriptionReply("active"));
        held.held = true;
        r.server.enqueue("GET", "/v1/subscriptions/current",
                         QList<FakeReply>{FakeReply::json(404, "{}"), held, FakeReply::json(404, "{}")});
        SubscriptionController screen;
        screen.setServices(r.container.get());
        QTRY_COMPARE(int(screen.cardState()), int(SubscriptionController::NoSubscription));

        // The browser took the front, then the user came back after paying.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(r.requestsTo("/v1/subscriptions/current"), 1);
        // Emitting the signal by hand does not change what qGuiApp->applicationState() returns;
        // the new state travels only in the signal's argument.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(r.requestsTo("/v1/subscriptions/current"), 2);
        // The request is counted as soon as it arrives; waiting for the held reply as well makes
        // sure the backend has it in hand before the half-way state is checked.
        QTRY_COMPARE(r.server.heldReplies(), 1);
        // The last outcome stays while the new one is on its way.
        QVERIFY(screen.refreshing());
        QCOMPARE(int(screen.cardState()), int(SubscriptionController::NoSubscription));
        r.server.releaseHeld();
        QTRY_COMPARE(int(screen.cardState()), int(SubscriptionController::Subscription));
        QVERIFY(!screen.refreshing());

        // Already in front: nothing new to fetch.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        // A request that should not happen gives no signal to wait for, so the test allows it time
        // to reach the backend before counting.
        QTest::qWait(50);
        QCOMPARE(r.requestsTo("/v1/subscriptions/current"), 2);
        // The refresh button fetches again too.
        screen.refresh();
        // This takes the third queued reply, a 404, so the card can go back to NoSubscription only
        // once the new answer has been read.
        QTRY_COMPARE(r.requestsTo("/v1/subscriptions/current"), 3);
        QTRY_COMPARE(int(screen.cardState()), int(SubscriptionController::NoSubscription));
    }

    void aClosedAccountTabNoLongerFollowsTheApplication()
    {
        Registry r;
        r.server.enqueue("GET", "/v1/subscriptions/current", FakeReply::json(404, "{}"));
        // On the heap, so the test can destroy it half-way as closing the tab would.
        auto* screen = new SubscriptionController;
        screen->setServices(r.container.get());
        QTRY_COMPARE(int(screen->cardState()), int(SubscriptionController::NoSubscription));
        delete screen;
        // The provider outlives the screen. The controller has to give up its observation when
        // destroyed, or the provider would still count an observer that is gone.
        QCOMPARE(r.container->subscriptionProvider().observers(), 0);
        // The same pair of states that causes a second fetch while a tab is open; here the count
        // must stay at the one request from opening.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTest::qWait(50);
        QCOMPARE(r.requestsTo("/v1/subscriptions/current"), 1);
    }

    void entriesAndSignOutNavigate()
    {
        Registry r;
        r.server.enqueue("GET", "/v1/subscriptions/current", FakeReply::json(404, "{}"));
        QVERIFY(r.signIn("admin"));
        AppRouter& router = r.container->appRouterProvider();
        router.go("/account");
        SubscriptionController screen;
        screen.setServices(r.container.get());
        QStringList routes;
        // Collected in menu order, so the comparison below fixes the order of the entries as well
        // as their routes.
        for (const QVariant& entry : screen.menuEntries())
            routes << entry.toMap().value("route").toString();
        QCOMPARE(routes, QStringList({"/redeem", "/account/devices", "/account/bandwidth", "/account/manual-payment"}));
        QCOMPARE(screen.menuEntries().last().toMap().value("subtitle").toString(), "Zelle, Wise, cash, crypto");

        screen.open("/account/plans");
        QCOMPARE(router.location(), "/account/plans");
        // open() must have put the plans on top of the Account page, or there would be nothing to
        // go back to here.
        router.pop();
        screen.signOut();
        // Sign-out finishes asynchronously: the move to the login page is waited for, and by then
        // the notifier must already report unauthenticated.
        QTRY_COMPARE(router.location(), "/auth/login");
        QCOMPARE(r.container->authNotifierProvider().currentState().status, AuthStatus::unauthenticated);
    }

    // The Account header's sign-out asks first, as the settings do: Cancel keeps the session.
    void headerSignOutAsksFirst()
    {
        MountedApp app;
        app.server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, signedInUser));
        QVERIFY(app.mount());
        QTRY_VERIFY(app.window()->findChild<LoginScreenController*>());
        // Signs in through the controller of the login page on show, so the router's own reaction
        // to the new session brings the app to "/".
        app.window()->findChild<LoginScreenController*>()->login("lucia@lumora.test", "secret-pass", true);
        AppRouter& router = app.container->appRouterProvider();
        QTRY_COMPARE(router.location(), "/");
        router.selectBranch(2);
        QQuickItem* signOut = nullptr;
        // The assignment sits inside the macro, so the lookup is repeated at every try until the
        // tab has been built.
        QTRY_VERIFY((signOut = app.item("headerSignOut")) && signOut->isVisible());
        // Emits the button's clicked signal by name. This runs its handler without depending on
        // where the button lies or whether the window has the focus.
        QMetaObject::invokeMethod(signOut, "clicked");
        QQuickItem* confirm = nullptr;
        QTRY_VERIFY((confirm = app.item("confirmSignOut")) && confirm->isVisible());
        // The question is on screen and nothing has happened to the session yet.
        QCOMPARE(app.container->authNotifierProvider().currentState().status, AuthStatus::authenticated);
        // Escape stands for Cancel. The confirm item is read again afterwards, so closing the
        // question must hide it and not destroy it.
        QTest::keyClick(app.window(), Qt::Key_Escape);
        QTRY_VERIFY(!confirm->isVisible());
        // Leaves time for a sign-out that was wrongly started to show in the state checked next.
        QTest::qWait(50);
        QCOMPARE(app.container->authNotifierProvider().currentState().status, AuthStatus::authenticated);

        QMetaObject::invokeMethod(signOut, "clicked");
        QTRY_VERIFY(confirm->isVisible());
        QMetaObject::invokeMethod(confirm, "clicked");
        QTRY_COMPARE(router.location(), "/auth/login");
        QCOMPARE(app.container->authNotifierProvider().currentState().status, AuthStatus::unauthenticated);
    }

    void plansStates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("error");
        // "error" is looked for inside the shown text, so an empty one matches anything. "popular"
        // is compared as a whole list.
        QTest::addColumn<QStringList>("popular"); // ids of the cards marked popular, in order

        // The popular mark depends on the exact slug "recarga-36": card b has it, while c with a
        // capital R does not.
        QTest::newRow("list in order") << 200
                                       << "{\"data\": [" + planJson("a", "basico") + ", " + planJson("b", "recarga-36")
                                              + ", " + planJson("c", "Recarga-36") + "]}"
                                       << int(PlansController::Data) << "" << QStringList{"b"};
        // No plans is still a successful answer: Data with an empty list, not Error.
        QTest::newRow("empty list") << 200 << QByteArray(R"({"data": []})") << int(PlansController::Data) << ""
                                    << QStringList{};
        QTest::newRow("backend error shown in its text form")
            << 403 << QByteArray(R"({"error": {"code": "FORBIDDEN", "message": "Sin permiso"}})")
            << int(PlansController::Error) << "Error: AppError(FORBIDDEN: Sin permiso)" << QStringList{};
        // One plan that cannot be read turns the whole answer into an error; the readable plan a
        // is not shown alone.
        QTest::newRow("one unreadable plan") << 200
                                             << "{\"data\": [" + planJson("a", "basico") + R"(, {"id": "b"}]})"
                                             << int(PlansController::Error) << "INTERNAL_ERROR" << QStringList{};
    }
    void plansStates()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QStringList, popular);
        Registry r;
        r.server.enqueue("GET", "/v1/plans", FakeReply::json(status, body));
        PlansController screen;
        screen.setServices(r.container.get());
        QCOMPARE(int(screen.state()), int(PlansController::Loading));
        QTRY_VERIFY(screen.state() != PlansController::Loading);
        QTEST(int(screen.state()), "state");
        QVERIFY2(screen.errorText().contains(error), qPrintable(screen.errorText()));
        QStringList marked;
        for (const QVariant& card : screen.plans()) {
            if (card.toMap().value("popular").toBool())
                marked << card.toMap().value("id").toString();
        }
        QCOMPARE(marked, popular);
        // This is the one row with cards to look at. Plan a has price_monthly 9.99, max_devices 3
        // and neither speed nor data limit, which gives "$9.99 /mo" and two "Unlimited" lines.
        if (QByteArray(QTest::currentDataTag()) == "list in order") {
            const QVariantMap first = screen.plans().first().toMap();
            QCOMPARE(first.value("name").toString(), "Plan a");
            QCOMPARE(first.value("price").toString(), "$9.99 /mo");
            QCOMPARE(first.value("lines").toStringList(), QStringList({"3 devices", "Unlimited speed", "Unlimited data"}));
        }
    }

    void plansAreFetchedAgainWhenTheScreenIsBuiltAnew()
    {
        Registry r;
        r.server.enqueue("GET", "/v1/plans", QList<FakeReply>{FakeReply::json(200, R"({"data": []})"),
                                                             FakeReply::json(200, R"({"data": []})")});
        auto* first = new PlansController;
        first->setServices(r.container.get());
        QTRY_COMPARE(int(first->state()), int(PlansController::Data));
        // Destroyed before the second controller exists, so for a moment nobody watches the plans.
        delete first;
        PlansController second;
        second.setServices(r.container.get());
        // Loading, not the earlier Data, shows that the old list was dropped with its last user;
        // the count of 2 below confirms a real second request.
        QCOMPARE(int(second.state()), int(PlansController::Loading));
        QTRY_COMPARE(int(second.state()), int(PlansController::Data));
        QCOMPARE(r.requestsTo("/v1/plans"), 2);
    }

    // The checkout address comes from the backend: only web pages are opened.
    void checkoutOpensOnlyWebPages_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        // The scheme decides: http and https pass, while other schemes and addresses without a
        // scheme do not.
        QTest::newRow("https") << "https://pay.example/c/cs_1" << true;
        QTest::newRow("http") << "http://127.0.0.1:8443/checkout/cs_1" << true;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("own scheme") << "lumoravpn://redeem/VORER-AAAA-BBBB-CCCC" << false;
        QTest::newRow("relative") << "/checkout/cs_1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void checkoutOpensOnlyWebPages()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        Registry r;
        r.server.enqueue("GET", "/v1/plans", FakeReply::json(200, "{\"data\": [" + planJson("p1", "basico") + "]}"));
        // The address goes into the JSON text unescaped, which works because none of the rows
        // holds a quote or a backslash.
        const QByteArray reply =
            QByteArray(R"({"data": {"checkout_url": "ADDRESS", "session_id": "cs_1"}})").replace("ADDRESS", address.toUtf8());
        r.server.enqueue("POST", "/v1/subscriptions/checkout", FakeReply::json(200, reply));
        PlansController screen;
        screen.setServices(r.container.get());
        QSignalSpy errors(&screen, &PlansController::errorOccurred);
        // The plans are still being fetched at this point. select() sends the id it is given
        // without waiting for the list or looking it up there.
        screen.select("p1");
        QTRY_COMPARE(r.requestsTo("/v1/subscriptions/checkout"), 1);
        // Compared as text, so key order and compact form are fixed along with the values.
        QCOMPARE(QString::fromUtf8(r.server.requestsTo("/v1/subscriptions/checkout").first().body),
                 QString(R"({"plan_id":"p1","billing_cycle":"monthly"})"));
        // A refused address opens nothing and reports nothing, so there is no event to wait for in
        // those rows.
        QTest::qWait(100);
        QCOMPARE(r.opener->opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(r.opener->opened.first().toString(), address);
        QCOMPARE(errors.count(), 0); // a page that cannot be opened shows nothing
    }

    // The button stays pressable while the checkout is asked for: presses by key or mouse meanwhile
    // send nothing; once the page is open, a new press asks again.
    void pressesWhileCheckingOutSendOneRequest()
    {
        MountedApp app;
        app.server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, signedInUser));
        app.server.enqueue("GET", "/v1/plans", FakeReply::json(200, "{\"data\": [" + planJson("p1", "basico") + "]}"));
        const QByteArray page = R"({"data": {"checkout_url": "https:\/\/pay.example/c/cs_1", "session_id": "cs_1"}})";
        FakeReply held = FakeReply::json(200, page);
        held.held = true;
        app.server.enqueue("POST", "/v1/subscriptions/checkout", QList<FakeReply>{held, FakeReply::json(200, page)});
        QVERIFY(app.mount());
        QTRY_VERIFY(app.window()->findChild<LoginScreenController*>());
        app.window()->findChild<LoginScreenController*>()->login("lucia@lumora.test", "secret-pass", true);
        AppRouter& router = app.container->appRouterProvider();
        QTRY_COMPARE(router.location(), "/");
        QVERIFY(router.go("/account/plans"));
        QQuickItem* button = nullptr;
        // The button belongs to a plan card, so it appears only once the plans have arrived; the
        // search is repeated until then.
        QTRY_VERIFY((button = visibleItem(app.window()->contentItem(), "selectPlan")));
        // The key presses go to the window and reach whichever item has the focus, so the button
        // must have it first.
        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(app.window(), Qt::Key_Space);
        // From here the first request is at the backend and unanswered, so the following presses
        // fall into the busy time.
        QTRY_COMPARE(app.server.heldReplies(), 1);
        QTest::keyClick(app.window(), Qt::Key_Space);
        QTest::keyClick(app.window(), Qt::Key_Space);
        // A mouse click needs window coordinates, so the button's centre is mapped from its own
        // coordinates to the scene.
        QTest::mouseClick(app.window(), Qt::LeftButton, {}, button->mapToScene(button->boundingRect().center()).toPoint());
        QTest::qWait(200);
        QCOMPARE(app.server.requestsTo("/v1/subscriptions/checkout").size(), 1);

        // The cast is unchecked: it holds only as long as MountedApp gives the container a
        // FakeUrlOpener.
        auto* opener = static_cast<FakeUrlOpener*>(&app.container->urlOpener());
        app.server.releaseHeld();
        QTRY_COMPARE(opener->opened.size(), 1);
        // The press follows as soon as the page is open and the button is not focused again, so by
        // now it must accept presses and still hold the focus.
        QTest::keyClick(app.window(), Qt::Key_Space);
        QTRY_COMPARE(opener->opened.size(), 2);
        QCOMPARE(app.server.requestsTo("/v1/subscriptions/checkout").size(), 2);
    }

    void checkoutFailureAndTheClosedCard()
    {
        Registry r;
        r.server.enqueue("GET", "/v1/plans", FakeReply::json(200, R"({"data": []})"));
        FakeReply held = FakeReply::json(200, R"({"data": {"checkout_url": "https:\/\/pay.example/x", "session_id": "s"}})");
        held.held = true;
        r.server.enqueue("POST", "/v1/subscriptions/checkout",
                         QList<FakeReply>{FakeReply::json(404, R"({"error": {"code": "PLAN_NOT_FOUND", "message": "El plan no existe."}})"),
                                          held});
        auto* screen = new PlansController;
        screen->setServices(r.container.get());
        QSignalSpy errors(screen, &PlansController::errorOccurred);
        // The list is empty and the id unknown to it, yet the request goes out; the backend is the
        // one to refuse it.
        screen->select("gone");
        QTRY_COMPARE(errors.count(), 1);
        // The signal carries the backend's message alone, unlike the error text of the plans list,
        // which also holds the code.
        QCOMPARE(errors.first().first().toString(), "El plan no existe.");

        // A failed checkout must leave the controller ready for the next one, or this request
        // would never arrive.
        screen->select("p1");
        QTRY_COMPARE(r.server.heldReplies(), 1);
        delete screen; // the user left before the reply
        r.server.releaseHeld();
        // Time for the released reply to come in; with the controller gone it must neither open
        // the page nor touch the destroyed object.
        QTest::qWait(200);
        QVERIFY(r.opener->opened.isEmpty());
    }
};

// The test class with Q_OBJECT is defined in this .cpp, so its meta-object code has to be included
// at the end, under a name that follows the file's.
LUMORA_TEST_MAIN(TestSubscriptionScreens)
#include "tst_subscription_screens.moc"
