// The mounted root view: what it draws for outside texts, the tab bar's icons, the sign-out
// report and a session that ends.
#include "core/router/app_router.h"
#include "core/theme/theme_mode_notifier.h"
#include "features/auth/domain/auth_repository.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/login_screen_controller.h"
#include "sign_in_replies.h"
#include "test_program.h"

#include "mounted_app.h"

#include <QFontMetricsF>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {
// Markup that would draw bold text and fetch an image; no "/" so that it fits one path segment.
const QString markup = QStringLiteral("<b>B<img src=\"https:x.png\">");

// Where an item draws: its pixels that differ clearly from the colour at its corner (its
// background), whatever colour it draws in.
QList<bool> inkOf(QQuickWindow* window, QQuickItem* item)
{
    // grabWindow() returns device pixels while item geometry is in logical ones, so both corner
    // and size are scaled. With a ratio of 2, a 24x24 item at (10, 20) is cut out as 48x48 pixels
    // from (20, 40).
    const QImage shot = window->grabWindow();
    const qreal ratio = window->effectiveDevicePixelRatio();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // toAlignedRect() rounds outwards, so a partly covered pixel at the edge is kept, and an item
    // that stays in place gives the same size in two pictures.
    const QImage part = shot.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
    // The top left pixel stands for the background, so the item must leave that corner undrawn.
    const QColor background = part.pixelColor(0, 0);
    QList<bool> ink;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            const QColor c = part.pixelColor(x, y);
            // The three channel differences are added up. On white, a pixel of (230, 230, 230)
            // scores 75 and is background, while (220, 220, 220) scores 105 and is ink. Pixels go
            // in row by row, so one index means the same place in two lists of equal size.
            ink << (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                        + qAbs(c.blue() - background.blue()) > 90);
        }
    }
    return ink;
}
} // namespace

// Each test mounts an app of its own, so no session, route or queued reply passes from one to the
// next. A slot ending in _data supplies the rows of the test it is named after, and that test runs
// once per row.
class TestRootView : public QObject {
    Q_OBJECT
private slots:
    void outsideTextsAreShownAsTyped_data()
    {
        // The value picks the way the markup gets into the app: through the window's snack bar
        // call or inside the backend's version reply.
        QTest::addColumn<QString>("where");
        QTest::newRow("backend message in a snack bar") << "snack bar";
        // A redeem link's code now lands in the voucher field, which filters it and never renders markup.
        QTest::newRow("update notes") << "update notes";
    }
    void outsideTextsAreShownAsTyped()
    {
        QFETCH(QString, where);
        // The markup holds double quotes, which would end the JSON string early, so they go in as
        // \" and the app reads back the plain text. The two closing characters after it end the
        // notes string and both objects.
        const QByteArray forcedUpdate = R"({"data":{"latest_version":"9.1.0","min_supported":"9.0.0",)"
                                        R"("url":"https://downloads.example/lumoravpn","notes":")"
                                        + QByteArray(markup.toUtf8()).replace("\"", "\\\"") + "\"}}";
        // The snack bar row passes an empty reply here, since its text goes straight to the window
        // once the app is mounted.
        MountedApp app(where == "update notes" ? forcedUpdate : QByteArray());
        QVERIFY(app.mount());
        // The QML function is looked up by name at run time and takes its argument as a QVariant.
        // If the name stopped matching, the wait for the text below would run out.
        if (where == "snack bar")
            QMetaObject::invokeMethod(app.window(), "showErrorSnackBar", Q_ARG(QVariant, markup));
        const QString shown = markup;
        // The item is searched by the raw markup, tags included, and the search repeats while the
        // event loop runs, because the text appears some time after the call or the reply.
        QTRY_VERIFY(!app.textItems(shown).isEmpty());
        for (QQuickItem* text : app.textItems(shown)) {
            QTRY_VERIFY(text->isVisible());
            // Drawn character by character: no bold run, no image, nothing fetched.
            const QFontMetricsF metrics(text->property("font").value<QFont>());
            // The width is measured in the item's own font against the unchanged string. Had the
            // tags been interpreted, only a bold letter and an image would take up room, far less
            // than the whole markup. The two pixels of slack cover rounding; an elided text would
            // fail as well.
            QVERIFY2(qAbs(text->property("contentWidth").toReal() - metrics.horizontalAdvance(shown)) < 2.0,
                     qPrintable(QString("%1 drawn %2 wide").arg(where).arg(text->property("contentWidth").toReal())));
        }
    }

    // Names from the backend and from other users, each an image tag pointing at a listening
    // loopback port: the screen draws the tag's characters and never connects to the port.
    void listsDrawNamesAsTyped_data()
    {
        // A row names the page to open, the request that page makes and the reply to it, in which
        // %1 marks the place of the hostile name.
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        // The marker is filled in with QString::arg() later, so a body may hold no other percent
        // sign followed by a digit.
        QTest::newRow("management client name")
            << "/manage" << "/v1/management/overview"
            << R"({"data":{"scope_label":"Todos","summary":{"total_clients":1,"active_clients":1,"online_now":0,)"
               R"("total_gb_used":1},"clients":[{"id":"c1","display_name":"%1","status":"active",)"
               R"("usage":{"bytes_used":1,"gb_used":1.0,"data_cap_gb":30,"percentage_used":3.3}}]}})";
        QTest::newRow("server name") << "/servers" << "/v1/servers"
                                     << R"({"data":[{"id":"s1","name":"%1","country_code":"ES","country_name":"España",)"
                                        R"("city":"Madrid","load_percent":12,"status":"online"}]})";
        QTest::newRow("server city") << "/servers" << "/v1/servers"
                                     << R"({"data":[{"id":"s1","name":"Madrid 1","country_code":"ES",)"
                                        R"("country_name":"España","city":"%1","load_percent":12,"status":"online"}]})";
        QTest::newRow("device name") << "/account/devices" << "/v1/devices"
                                     << R"({"data":[{"id":"d1","name":"%1","platform":"android","public_key":"k1",)"
                                        R"("connection":{"connected":true,"server_name":"Madrid 1"}}]})";
    }
    // Signs in, opens the row's page and then checks two things: no connection reached the
    // listening port, and the name is drawn as characters.
    void listsDrawNamesAsTyped()
    {
        QFETCH(QString, location);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QTcpServer lure;
        // No port is given, so the system picks a free one. It is known only after listen(), which
        // is why the name is built further down.
        QVERIFY(lure.listen(QHostAddress::LocalHost));
        int fetched = 0;
        connect(&lure, &QTcpServer::newConnection, this, [&] {
            // The loop empties the queue of waiting connections, so several that arrive together
            // are each counted. The sockets are released later by the event loop, not inside the
            // server's own signal.
            while (QTcpSocket* socket = lure.nextPendingConnection()) {
                ++fetched;
                socket->deleteLater();
            }
        });
        const QString name = QStringLiteral("<b>B</b><img src=\"http://127.0.0.1:%1/x\">").arg(lure.serverPort());
        // Two forms of the name are needed: the escaped one goes into the JSON body, the plain one
        // is what the screen has to show and what the search uses.
        QString escaped = name;
        escaped.replace("\"", "\\\"");

        MountedApp app;
        // Both replies are queued before the app is mounted, so they are in place whenever the
        // requests come.
        app.server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, signedInAdmin));
        app.server.enqueue("GET", path, FakeReply::json(200, body.arg(escaped).toUtf8()));
        QVERIFY(app.mount());
        AppRouter& router = app.container->appRouterProvider();
        // The controller exists only once the sign-in page is built, and findChild() returns null
        // until then. Waiting here makes the direct use two lines below possible.
        QTRY_VERIFY(app.window()->findChild<LoginScreenController*>());
        // Start-up has to settle on the signed-out state first, so that the change of route
        // afterwards can only come from this sign-in.
        QTRY_COMPARE(app.container->authNotifierProvider().currentState().status, AuthStatus::unauthenticated);
        app.window()->findChild<LoginScreenController*>()->login("ana@lumora.test", "secret-pass", true);
        QTRY_COMPARE(router.location(), "/");
        QVERIFY(router.go(location));
        QTRY_VERIFY(!app.textItems(name).isEmpty());
        QTest::qWait(300); // room for an image request to go out
        // Nothing can be awaited for a request that should not happen, so the count is read after
        // a fixed pause that begins when the name is already on screen.
        QCOMPARE(fetched, 0);
        for (QQuickItem* text : app.textItems(name)) {
            QTRY_VERIFY(text->isVisible());
            // The tag's characters are drawn (elided at most), not a bold letter and an image.
            const QFontMetricsF metrics(text->property("font").value<QFont>());
            // This is a lower limit, not an equality, because a list may shorten a long name.
            // Twelve drawn characters are already wider than the bold letter that interpreted
            // markup would leave.
            QVERIFY2(text->property("contentWidth").toReal() > metrics.horizontalAdvance("<b>B</b><img"),
                     qPrintable(QString("drawn %1 wide").arg(text->property("contentWidth").toReal())));
        }
    }

    // The server selector's name comes from a file that imports only QtQuick.Controls: it must
    // still take the theme's text colour, not a desktop style's black.
    void plainControlsTakeTheThemesTextColour_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("lightText");
        QTest::newRow("dark") << "dark" << true;
        QTest::newRow("light") << "light" << false;
    }
    void plainControlsTakeTheThemesTextColour()
    {
        QFETCH(QString, mode);
        QFETCH(bool, lightText);
        MountedApp app;
        // The mode is set before mounting, so the window comes up in it and no colour change is
        // under way when the title is read.
        app.container->themeModeProvider().setThemeMode(mode);
        QVERIFY(app.mount());
        // The component uses the app's own engine and root context, so its imports and theme are
        // those of the running app. The URL only serves as the base address of the inline source.
        QQmlComponent component(&app.app->engine());
        component.setData("import QtQuick\nimport Lumora\nServerSelector { width: 300; serverName: 'Madrid 1' }",
                          QUrl("qrc:/test/View.qml"));
        // create() hands ownership to the caller. The pointer is declared after the app and the
        // component, so the object is destroyed before either of them.
        std::unique_ptr<QObject> object(component.create(app.app->engine().rootContext()));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* selector = qobject_cast<QQuickItem*>(object.get());
        // This sets the visual parent only, not the owner. It places the selector in the window's
        // scene, where it can inherit what the window passes down its item tree.
        selector->setParentItem(app.window()->contentItem());
        QQuickItem* title = selector->findChild<QQuickItem*>("serverTitle");
        QVERIFY(title);
        const QColor colour = title->property("color").value<QColor>();
        // Lightness runs from 0 to 255. Black scores 0 and fails the dark row; a middle grey of
        // 128 fails both rows.
        QVERIFY2(lightText ? colour.lightness() > 200 : colour.lightness() < 80, qPrintable(colour.name(QColor::HexArgb)));
        selector->setParentItem(nullptr);
    }

    // Takes a picture of each tab icon while its tab is selected and again while another is, then
    // compares where the two have ink, whatever their colours.
    void tabIconsAreOutlinedUnlessSelected()
    {
        MountedApp app;
        app.server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, signedInAdmin));
        QVERIFY(app.mount());
        AppRouter& router = app.container->appRouterProvider();
        QTRY_VERIFY(app.window()->findChild<LoginScreenController*>());
        QTRY_COMPARE(app.container->authNotifierProvider().currentState().status, AuthStatus::unauthenticated);
        app.window()->findChild<LoginScreenController*>()->login("ana@lumora.test", "secret-pass", true);
        QTRY_COMPARE(router.location(), "/");
        QTRY_COMPARE(router.branchRoots().size(), 5);
        for (int tab = 0; tab < 5; ++tab) {
            QQuickItem* icon = nullptr;
            // The assignment sits inside the retried condition, so the lookup repeats until the
            // icon exists and the pointer is set when the wait ends.
            QTRY_VERIFY((icon = app.item("tabIcon" + QString::number(tab))));
            router.selectBranch(tab);
            QTest::qWait(50);
            const QList<bool> selected = inkOf(app.window(), icon);
            // Any other tab would do to deselect this one. The remainder wraps the last tab, 4,
            // round to 0.
            router.selectBranch((tab + 1) % 5);
            QTest::qWait(50);
            const QList<bool> idle = inkOf(app.window(), icon);
            // The same shape in another colour differs only at its edges; filled against
            // outlined differs over the whole inside.
            QCOMPARE(idle.size(), selected.size());
            int filled = 0;
            int changed = 0;
            for (qsizetype i = 0; i < selected.size(); ++i) {
                filled += selected[i];
                changed += selected[i] != idle[i];
            }
            // More than a quarter of the drawn pixels must change. With 200 pixels filled and an
            // outline of 80 inside them, 120 change and 480 > 200 passes; a recoloured icon with
            // 30 changed edge pixels gives 120 and fails. The limit of 20 rejects a picture with
            // almost nothing drawn.
            QVERIFY2(filled > 20 && changed * 4 > filled,
                     qPrintable(QString("tab %1: %2 of %3 drawn pixels change").arg(tab).arg(changed).arg(filled)));
        }
    }

    // The access token expires between two requests. A repeated request that fails for its own
    // reason keeps the session and says that reason; a refused refresh ends the session: the app
    // says so once and lands on the sign-in screen, signed out in memory as in the keyring.
    void sessionLastsUntilTheBackendRefusesToRenewIt()
    {
        const QByteArray expired = R"({"error": {"code": "UNAUTHORIZED", "message": "Sesión expirada. Inicia sesión de nuevo."}})";
        const QString endedMessage = QStringLiteral("Sesión expirada. Inicia sesión de nuevo.");
        MountedApp app;
        app.server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, signedInAdmin));
        QVERIFY(app.mount());
        AppRouter& router = app.container->appRouterProvider();
        AuthNotifier& auth = app.container->authNotifierProvider();
        QTRY_VERIFY(app.window()->findChild<LoginScreenController*>());
        QTRY_COMPARE(auth.currentState().status, AuthStatus::unauthenticated);
        app.window()->findChild<LoginScreenController*>()->login("ana@lumora.test", "secret-pass", true);
        QTRY_COMPARE(router.location(), "/");
        QVERIFY(router.push("/redeem"));
        QQuickItem* field = nullptr;
        QTRY_VERIFY((field = app.item("voucherCode")) && field->isVisible());
        // Key events go to the item with active focus, so the field must have it before the first
        // character is sent.
        field->forceActiveFocus();
        for (const char* key = "vorer-7k2m-9qxp-4tza"; *key; ++key)
            QTest::keyClick(app.window(), *key);
        // The code is typed in lower case and read back in upper case with its three dashes, so
        // the field's own formatting is covered too.
        QCOMPARE(field->property("text").toString(), "VORER-7K2M-9QXP-4TZA");

        // One press of Return uses all three replies: the redeem request gets 401, the refresh
        // brings a new token pair, and the repeated redeem request gets 409 with its own message.
        app.server.enqueue("POST", "/v1/vouchers/redeem", FakeReply::json(401, expired));
        app.server.enqueue("POST", "/v1/auth/refresh",
                           FakeReply::json(200, R"({"data": {"access_token": "a2", "refresh_token": "r2"}})"));
        app.server.enqueue("POST", "/v1/vouchers/redeem",
                           FakeReply::json(409, R"({"error": {"code": "VOUCHER_ALREADY_USED", "message": "Este código ya fue canjeado."}})"));
        QTest::keyClick(app.window(), Qt::Key_Return);
        QTRY_VERIFY(!app.textItems("Este código ya fue canjeado.").isEmpty());
        QCOMPARE(auth.currentState().status, AuthStatus::authenticated);
        QVERIFY(app.container->authRepositoryProvider().isAuthenticated());
        QCOMPARE(router.location(), "/redeem");
        // The keyring must hold the renewed pair, not the one from sign-in; the next refresh
        // depends on it.
        QCOMPARE(app.keyring->entries.value("access_token"), "a2");
        QCOMPARE(app.keyring->entries.value("refresh_token"), "r2");

        // In the second round the refresh itself is refused, so no repeated redeem request follows
        // and no third reply is queued for it.
        app.server.enqueue("POST", "/v1/vouchers/redeem", FakeReply::json(401, expired));
        app.server.enqueue("POST", "/v1/auth/refresh", FakeReply::json(401, R"({"error": {"code": "INVALID_REFRESH_TOKEN", )"
                                                                           R"("message": "Sesión expirada. Inicia sesión de nuevo."}})"));
        QTest::keyClick(app.window(), Qt::Key_Return);
        QTRY_COMPARE(router.location(), "/auth/login");
        QCOMPARE(auth.currentState().status, AuthStatus::unauthenticated);
        QVERIFY(!app.container->authRepositoryProvider().isAuthenticated());
        // Removal from the keyring may end after the route has changed, hence the wait for the
        // user entry. Both tokens must be gone by the time that entry is.
        QTRY_VERIFY(!app.keyring->entries.contains("current_user"));
        QVERIFY(!app.keyring->entries.contains("access_token"));
        QVERIFY(!app.keyring->entries.contains("refresh_token"));
        QTRY_VERIFY(app.window()->findChild<LoginScreenController*>());
        // Said once, and nothing else waits behind it.
        QQuickItem* snackBars = app.item("snackBars");
        QTest::qWait(300);
        // The message is still the current one after the pause, and an empty queue shows that no
        // second copy was added behind it.
        QCOMPARE(snackBars->property("current").toMap().value("message").toString(), endedMessage);
        QCOMPARE(snackBars->property("queue").toList().size(), 0);
        // One refresh for each of the two expired requests. A third would mean that a refused
        // refresh had been tried again.
        QCOMPARE(app.server.requestsTo("/v1/auth/refresh").size(), 2);
    }

    // Escape and Alt+Left go back from a sub-page, signed out and signed in; on a root page they
    // do nothing.
    void keysGoBackFromSubPages()
    {
        MountedApp app;
        app.server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, signedInAdmin));
        QVERIFY(app.mount());
        AppRouter& router = app.container->appRouterProvider();
        QTRY_VERIFY(app.window()->findChild<LoginScreenController*>());
        QTRY_COMPARE(app.container->authNotifierProvider().currentState().status, AuthStatus::unauthenticated);
        QVERIFY(router.push("/auth/register"));
        QTest::keyClick(app.window(), Qt::Key_Escape);
        QTRY_COMPARE(router.location(), "/auth/login");
        QTest::keyClick(app.window(), Qt::Key_Escape);
        // The route should not change here, so there is nothing to wait for, and a short pause
        // gives a wrong step back time to show.
        QTest::qWait(50);
        QCOMPARE(router.location(), "/auth/login");

        app.window()->findChild<LoginScreenController*>()->login("ana@lumora.test", "secret-pass", true);
        QTRY_COMPARE(router.location(), "/");
        // The devices page is pushed on the tab whose root is /account, so one step back from it
        // must land there.
        router.selectBranch(2);
        QVERIFY(router.push("/account/devices"));
        QTest::keyClick(app.window(), Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(router.location(), "/account");
        QVERIFY(router.push("/account/devices"));
        QTest::keyClick(app.window(), Qt::Key_Escape);
        QTRY_COMPARE(router.location(), "/account");

        // An open dialog takes Escape: it closes, the page stays.
        QTest::qWait(600); // the page just left goes once its transition ends
        QVERIFY(router.push("/account/devices"));
        // Pages hang in the item tree only: their dialogs are children of an item there.
        const auto findDialog = [&]() -> QObject* {
            // The search goes through the visual tree level by level and looks among the QObject
            // children of each item on the way. It returns null while the page is not built, which
            // lets the caller retry.
            QList<QQuickItem*> pending{app.window()->contentItem()};
            while (!pending.isEmpty()) {
                QQuickItem* next = pending.takeFirst();
                if (QObject* found = next->findChild<QObject*>("deleteConfirmation"))
                    return found;
                pending << next->childItems();
            }
            return nullptr;
        };
        // A QPointer turns null when its object is destroyed, so the check after Escape can tell a
        // closed dialog from one that went away with its page.
        QPointer<QObject> dialog;
        QTRY_VERIFY((dialog = findDialog()));
        QMetaObject::invokeMethod(dialog, "open");
        // A popup reports opened only once its opening transition is over, while visible is true
        // from the start. Escape is sent to a fully open dialog.
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::keyClick(app.window(), Qt::Key_Escape);
        QTRY_VERIFY(dialog && !dialog->property("visible").toBool());
        QTest::qWait(50);
        QCOMPARE(router.location(), "/account/devices");
    }

    void signOutThatLeavesDataBehindIsReported()
    {
        MountedApp app;
        // The keyring refuses to delete this one entry, which makes the sign-out below incomplete.
        app.keyring->refusedRemovals = {"refresh_token"};
        QVERIFY(app.mount());
        AuthNotifier& auth = app.container->authNotifierProvider();
        QTRY_COMPARE(auth.currentState().status, AuthStatus::unauthenticated);
        // A spy records only what is emitted after its creation, so it is attached before the
        // sign-out starts.
        QSignalSpy incomplete(&auth, &AuthNotifier::signOutIncomplete);
        // This announces a warning that must come: QTest hides it from the output and fails the
        // test if it never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sign-out left .* in the secure store"));
        // waitFor() runs the event loop until the coroutine has finished, so the signal count can
        // be compared at once.
        QCoro::waitFor(auth.logout());
        QCOMPARE(incomplete.count(), 1);
        // This is the first argument of the first emission. The same text is then searched in the
        // window, which ties the signal to what the user sees.
        const QString message = incomplete.value(0).value(0).toString();
        QVERIFY(!message.isEmpty());
        QTRY_VERIFY(!app.textItems(message).isEmpty());
        QVERIFY(app.textItems(message).first()->isVisible());
    }
};

LUMORA_TEST_MAIN(TestRootView)
#include "tst_root_view.moc"
