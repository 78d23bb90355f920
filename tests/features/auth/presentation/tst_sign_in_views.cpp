// The sign-in views as a user drives them: keys into the real QML fields, the two-step dialog
// by keyboard and reopened after it was cancelled.
#include "core/router/app_router.h"
#include "core/theme/theme_mode_notifier.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/login_form_controller.h"
#include "features/auth/presentation/login_screen_controller.h"
#include "features/auth/presentation/register_controller.h"
#include "features/auth/presentation/two_factor_controller.h"
#include "test_program.h"

#include "mounted_app.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {
// Asking for a code comes as a successful reply with a flag and a token, not as an error body like
// the one below.
const QByteArray needsCode = R"({"data":{"requires_2fa":true,"temp_token":"tmp-1"}})";
const QByteArray badPassword = R"({"error":{"code":"INVALID_CREDENTIALS","message":"Correo o contraseña incorrectos"}})";

// The part of `area` (scene coordinates) that differs clearly from its top-left pixel.
int inkIn(QQuickWindow* window, const QRectF& area)
{
    // The grab is in device pixels while the area is in scene units, hence the scaling: at a ratio
    // of 1.5, an area at (10, 20) sized 100x40 is cut from (15, 30) at 150x60. toAlignedRect()
    // then rounds outwards to whole pixels.
    const QImage shot = window->grabWindow();
    const qreal ratio = window->effectiveDevicePixelRatio();
    const QImage part = shot.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
    // This one pixel is the reference colour, so callers must pick an area whose top-left corner
    // lies on plain background.
    const QColor corner = part.pixelColor(0, 0);
    int ink = 0;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            const QColor c = part.pixelColor(x, y);
            // Adds 1 for each pixel whose summed channel difference exceeds 120. Against a white
            // corner, grey 200 differs by 3 x 55 = 165 and counts, while grey 220 differs by 105
            // and does not, which leaves out faint shading.
            ink += qAbs(c.red() - corner.red()) + qAbs(c.green() - corner.green()) + qAbs(c.blue() - corner.blue()) > 120;
        }
    }
    return ink;
}

QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Waits up to 10 seconds for the route, the settled session and the screen's controller together.
// Any one of them can be ready before the others, and tests go on to use the controller without a
// null check.
bool signInShown(MountedApp& app)
{
    return QTest::qWaitFor([&] {
        return app.container->appRouterProvider().location() == "/auth/login"
               && app.container->authNotifierProvider().currentState().status == AuthStatus::unauthenticated
               && app.window()->findChild<LoginScreenController*>();
    }, 10000);
}
} // namespace

// Every test mounts its own app and queues the server's replies before mounting. Keys are sent to
// the window, so a test first waits until the intended item has the active focus.
class TestSignInViews : public QObject {
    Q_OBJECT
private slots:
    void enterWhileSigningInStartsNoSecondSignIn()
    {
        MountedApp app;
        // A held reply keeps the first sign-in in progress until releaseHeld(). The second reply
        // is queued so that an unwanted second request would be answered and counted as well.
        FakeReply held = FakeReply::json(400, badPassword);
        held.held = true;
        app.server.enqueue("POST", "/v1/auth/login", QList<FakeReply>{held, FakeReply::json(400, badPassword)});
        QVERIFY(app.mount());
        QVERIFY(signInShown(app));
        auto* form = app.window()->findChild<LoginFormController*>();
        QVERIFY(form);
        form->setProperty("email", "ana@lumora.test");
        form->setProperty("password", "secret-pass");
        QQuickItem* password = app.item("loginPassword");
        QVERIFY(password);
        password->forceActiveFocus();
        QTRY_VERIFY(password->hasActiveFocus());

        QTest::keyClick(app.window(), Qt::Key_Return);
        QTRY_COMPARE(app.server.requestsTo("/v1/auth/login").size(), 1);
        QCOMPARE(app.container->authNotifierProvider().currentState().status, AuthStatus::loading);
        QTest::keyClick(app.window(), Qt::Key_Return); // the field still has the keyboard
        QTest::keyClick(app.window(), Qt::Key_Enter);
        // There is no condition to wait for when nothing should happen, so a fixed pause gives a
        // wrongly started request time to reach the server before the first one is released.
        QTest::qWait(300);
        app.server.releaseHeld();
        QTRY_VERIFY(app.container->authNotifierProvider().currentState().error.has_value());
        // A second pause catches a request that was queued up and sent once the first had failed.
        QTest::qWait(200);
        QCOMPARE(app.server.requestsTo("/v1/auth/login").size(), 1);
    }

    // By keyboard alone, in both themes: the dialog is drawn inside the window with its parts
    // in order, typed digits show, a rejected code keeps it open with the reason, Escape cancels.
    void twoFactorDialogByKeyboard_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void twoFactorDialogByKeyboard()
    {
        QFETCH(QString, mode);
        MountedApp app;
        // Set before mounting, so the views are drawn in the row's theme from the start.
        app.container->themeModeProvider().setThemeMode(mode);
        app.server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, needsCode));
        app.server.enqueue("POST", "/v1/auth/2fa/verify",
                           FakeReply::json(400, R"({"error":{"code":"INVALID_2FA_CODE","message":"Código incorrecto"}})"));
        QVERIFY(app.mount());
        QVERIFY(signInShown(app));
        // Calls the controller directly; the form's keys have their own tests, and this one starts
        // at the dialog.
        app.window()->findChild<LoginScreenController*>()->login("ana@lumora.test", "secret-pass", true);
        QQuickItem* code = nullptr;
        // The lookup is repeated on each try because the field may not exist yet. Focus is part of
        // the condition since the digits below go wherever the focus is.
        QTRY_VERIFY((code = app.item("twoFactorCode")) && code->isVisible() && code->hasActiveFocus());
        QObject* popup = app.window()->findChild<QObject*>("twoFactorDialog");
        QVERIFY(popup);
        // opened turns true once the enter transition has finished, so the positions measured
        // below are final.
        QTRY_VERIFY(popup->property("opened").toBool());

        const QRectF window(0, 0, app.window()->width(), app.window()->height());
        // A popup is not itself an item, so its visible parts have to be fetched through its
        // properties before they can be measured.
        auto* background = popup->property("background").value<QQuickItem*>();
        auto* header = popup->property("header").value<QQuickItem*>();
        auto* footer = popup->property("footer").value<QQuickItem*>();
        QVERIFY(background && header && footer);
        const QRectF box = sceneRect(background);
        QVERIFY2(box.width() >= 250 && window.contains(box), qPrintable(QString("dialog at %1,%2 %3x%4")
                     .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        // Title above the field, field above the buttons, all inside the box.
        QVERIFY(box.contains(sceneRect(header)) && box.contains(sceneRect(code)) && box.contains(sceneRect(footer)));
        QVERIFY(sceneRect(header).bottom() <= sceneRect(code).top());
        QVERIFY(sceneRect(code).bottom() <= sceneRect(footer).top());
        QVERIFY(code->width() > 150);
        // The box stands out from the dimmed window around it.
        QVERIFY(inkIn(app.window(), box.adjusted(-8, -8, 8, 8)) > 0);

        // The baseline for the digits: whatever the empty field already draws. The trim of 8 at
        // the top and 12 at the bottom narrows the measurement to the middle of the field.
        const int emptyInk = inkIn(app.window(), sceneRect(code).adjusted(0, 8, 0, -12));
        // Going through a QByteArray leaves out the literal's terminating zero, which a loop over
        // the literal itself would send as a key.
        for (char digit : QByteArray("654321"))
            QTest::keyClick(app.window(), digit);
        QTRY_COMPARE(QQmlProperty::read(code, "text").toString(), "654321");
        // The text property changes before the next frame is drawn, so the picture is grabbed
        // again until at least 201 more pixels stand out.
        QTRY_VERIFY2(inkIn(app.window(), sceneRect(code).adjusted(0, 8, 0, -12)) > emptyInk + 200, "the digits are not drawn");

        QTest::keyClick(app.window(), Qt::Key_Return);
        QTRY_COMPARE(app.server.requestsTo("/v1/auth/2fa/verify").size(), 1);
        QTRY_VERIFY(!app.textItems("Código incorrecto").isEmpty());
        // A rejected code must leave the dialog open, with the reason shown and the session still
        // signed out.
        QVERIFY(popup->property("opened").toBool());
        QVERIFY(app.textItems("Código incorrecto").first()->isVisible());
        QCOMPARE(app.container->authNotifierProvider().currentState().status, AuthStatus::unauthenticated);

        QTest::keyClick(app.window(), Qt::Key_Escape);
        // visible stays true while the exit transition runs, hence the retry.
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(app.container->appRouterProvider().location(), "/auth/login");
    }

    // Enter (and the keypad's Enter) presses the focused button, as Space does: the sign-in
    // button, then a dialog's button.
    void enterPressesTheFocusedButton()
    {
        MountedApp app;
        app.server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, needsCode));
        QVERIFY(app.mount());
        QVERIFY(signInShown(app));
        auto* form = app.window()->findChild<LoginFormController*>();
        form->setProperty("email", "ana@lumora.test");
        form->setProperty("password", "secret-pass");
        QQuickItem* submit = app.item("loginSubmit");
        QVERIFY(submit);
        // Focus is given with the Tab reason, as if the user had reached the button by keyboard.
        submit->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(submit->hasActiveFocus());
        QTest::keyClick(app.window(), Qt::Key_Return);
        QTRY_COMPARE(app.server.requestsTo("/v1/auth/login").size(), 1);

        QObject* popup = nullptr;
        QTRY_VERIFY((popup = app.window()->findChild<QObject*>("twoFactorDialog")) && popup->property("opened").toBool());
        QQuickItem* cancel = nullptr;
        // Finds the button from its label: each text is followed up through its parents to the
        // first abstract button. Either casing of the label will do, and once a button is found
        // the inner loop no longer runs.
        for (QQuickItem* text : app.textItems(QStringLiteral("CANCELAR")) + app.textItems(QStringLiteral("Cancelar"))) {
            for (QQuickItem* up = text; up && !cancel; up = up->parentItem()) {
                if (up->inherits("QQuickAbstractButton"))
                    cancel = up;
            }
        }
        QVERIFY(cancel);
        cancel->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(cancel->hasActiveFocus());
        // The keypad's key differs from Return in both key code and modifier, so it is tested
        // separately.
        QTest::keyClick(app.window(), Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY(!popup->property("visible").toBool());
        // Still one request: the key closed the dialog and did not also press the sign-in button
        // behind it.
        QCOMPARE(app.server.requestsTo("/v1/auth/login").size(), 1);
    }

    // Back on the sign-in screen after creating an account: the new address is filled in and
    // what was typed before is gone.
    void signInAfterRegisteringOffersTheNewAddress()
    {
        MountedApp app;
        app.server.enqueue("POST", "/v1/auth/register",
                           FakeReply::json(200, R"({"data":{"user_id":"u9","email":"nueva@lumora.test","email_verified":false,"message":"ok"}})"));
        QVERIFY(app.mount());
        QVERIFY(signInShown(app));
        // This pointer is used again after registration, so the test relies on the sign-in screen
        // staying alive beneath the pushed one.
        auto* form = app.window()->findChild<LoginFormController*>();
        form->setProperty("email", "vieja@lumora.test");
        form->setProperty("password", "old-secret");
        AppRouter& router = app.container->appRouterProvider();
        QVERIFY(router.push("/auth/register"));
        RegisterController* registration = nullptr;
        // The button appears some time after the push, so both it and the controller found from it
        // are looked up until they exist.
        QTRY_VERIFY((registration = MountedApp::controllerAround<RegisterController>(app.item("registerSubmit"))));
        registration->setProperty("email", "nueva@lumora.test");
        registration->setProperty("password", "password1");
        registration->setProperty("confirmation", "password1");
        registration->submit();
        QTRY_COMPARE(router.location(), "/auth/login");
        QCOMPARE(form->property("email").toString(), "nueva@lumora.test");
        QCOMPARE(form->property("password").toString(), "");
        // The controller and the visible fields are checked separately, because a field the user
        // has edited could stop following the controller's value.
        QTRY_COMPARE(QQmlProperty::read(app.item("loginEmail"), "text").toString(), "nueva@lumora.test");
        QCOMPARE(QQmlProperty::read(app.item("loginPassword"), "text").toString(), "");
    }

    // The dialog is cancelled with five digits and an error showing, then requested again; neither
    // may survive. Two replies are queued because each sign-in asks for a code.
    void twoFactorDialogOpensEmptyEveryTime()
    {
        MountedApp app;
        app.server.enqueue("POST", "/v1/auth/login", QList<FakeReply>{FakeReply::json(200, needsCode), FakeReply::json(200, needsCode)});
        QVERIFY(app.mount());
        QVERIFY(signInShown(app));
        auto* login = app.window()->findChild<LoginScreenController*>();
        AuthNotifier& auth = app.container->authNotifierProvider();

        login->login("ana@lumora.test", "secret-pass", true);
        QTRY_VERIFY(auth.currentState().requires2fa);
        QQuickItem* code = app.item("twoFactorCode");
        QVERIFY(code);
        QTRY_VERIFY(code->isVisible());
        QTRY_VERIFY(code->hasActiveFocus());
        auto* dialog = app.window()->findChild<TwoFactorController*>();
        QVERIFY(dialog);
        for (char digit : QByteArray("12345"))
            QTest::keyClick(app.window(), digit);
        QTRY_COMPARE(QQmlProperty::read(code, "text").toString(), "12345");
        QTest::keyClick(app.window(), Qt::Key_Return); // five digits: the rule shows
        // Keeps the message as it was shown, so the end of the test can look for exactly this text
        // and find it gone.
        const QString rule = dialog->codeError();
        QVERIFY(!rule.isEmpty());
        QVERIFY(!app.textItems(rule).isEmpty());
        QObject* popup = app.window()->findChild<QObject*>("twoFactorDialog");
        QVERIFY(popup);
        // Invoked by name because the test holds the dialog as a plain QObject.
        QMetaObject::invokeMethod(popup, "reject"); // Cancel
        QTRY_VERIFY(!code->isVisible());

        login->login("ana@lumora.test", "secret-pass", true);
        // The same field item is used for both openings, so leftover digits would be seen here.
        QTRY_VERIFY(code->isVisible());
        QCOMPARE(QQmlProperty::read(code, "text").toString(), "");
        QCOMPARE(dialog->codeError(), "");
        QVERIFY(app.textItems(rule).isEmpty());
    }
};

LUMORA_TEST_MAIN(TestSignInViews)
#include "tst_sign_in_views.moc"
