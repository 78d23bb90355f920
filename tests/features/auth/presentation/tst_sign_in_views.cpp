// The sign-in views as a user drives them: keys into the real QML fields, the two-step dialog
// reopened after a rejected code.
#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/login_form_controller.h"
#include "features/auth/presentation/login_screen_controller.h"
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
// Answers a login with a request for a second factor: temp_token stands in for the session, and
// the notifier ends up with requires2fa set.
const QByteArray needsCode = R"({"data":{"requires_2fa":true,"temp_token":"tmp-1"}})";
const QByteArray badPassword = R"({"error":{"code":"INVALID_CREDENTIALS","message":"Correo o contraseña incorrectos"}})";

// Waits up to ten seconds for the route, the notifier's state and the login controller together.
// The tests look up objects in the window right afterwards, so returning on the route alone could
// leave them with a null pointer.
bool signInShown(MountedApp& app)
{
    return QTest::qWaitFor([&] {
        return app.container->appRouterProvider().location() == "/auth/login"
               && app.container->authNotifierProvider().currentState().status == AuthStatus::unauthenticated
               && app.window()->findChild<LoginScreenController*>();
    }, 10000);
}
} // namespace

class TestSignInViews : public QObject {
    Q_OBJECT
private slots:
    void enterWhileSigningInStartsNoSecondSignIn()
    {
        MountedApp app;
        FakeReply held = FakeReply::json(400, badPassword);
        // Holding the first rejection keeps the notifier in loading while more keys are pressed.
        // The second queued reply is there for a second request, should one be sent.
        held.held = true;
        app.server.enqueue("POST", "/v1/auth/login", QList<FakeReply>{held, FakeReply::json(400, badPassword)});
        QVERIFY(app.mount());
        QVERIFY(signInShown(app));
        auto* form = app.window()->findChild<LoginFormController*>();
        QVERIFY(form);
        // The credentials are set on the controller directly; only the Return and Enter keys go
        // through the field.
        form->setProperty("email", "ana@lumora.test");
        form->setProperty("password", "secret-pass");
        QQuickItem* password = app.item("loginPassword");
        QVERIFY(password);
        password->forceActiveFocus();
        QTRY_VERIFY(password->hasActiveFocus());

        QTest::keyClick(app.window(), Qt::Key_Return);
        // The first request has to reach the server before more keys are pressed, otherwise they
        // would not test a sign-in that is already running.
        QTRY_COMPARE(app.server.requestsTo("/v1/auth/login").size(), 1);
        QCOMPARE(app.container->authNotifierProvider().currentState().status, AuthStatus::loading);
        QTest::keyClick(app.window(), Qt::Key_Return); // the field still has the keyboard
        QTest::keyClick(app.window(), Qt::Key_Enter);
        // An absent request cannot be polled for, so a fixed pause gives an unwanted one time to
        // arrive.
        QTest::qWait(300);
        app.server.releaseHeld();
        QTRY_VERIFY(app.container->authNotifierProvider().currentState().error.has_value());
        // A key press that had merely been put off until the first attempt ended would send its
        // request now and raise the count to 2.
        QTest::qWait(200);
        QCOMPARE(app.server.requestsTo("/v1/auth/login").size(), 1);
    }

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
        // Key clicks are sent to the window, which passes them to the focused item, so the digits
        // would be lost without this wait.
        QTRY_VERIFY(code->hasActiveFocus());
        auto* dialog = app.window()->findChild<TwoFactorController*>();
        QVERIFY(dialog);
        for (char digit : QByteArray("12345"))
            QTest::keyClick(app.window(), digit);
        QTRY_COMPARE(QQmlProperty::read(code, "text").toString(), "12345");
        QTest::keyClick(app.window(), Qt::Key_Return); // five digits: the rule shows
        // The message is kept because codeError() is emptied later, and the last check needs the
        // same text to search the window for.
        const QString rule = dialog->codeError();
        QVERIFY(!rule.isEmpty());
        QVERIFY(!app.textItems(rule).isEmpty());
        QObject* popup = app.window()->findChild<QObject*>("twoFactorDialog");
        QVERIFY(popup);
        // The popup is known here only as a QObject, so its reject method is called by name.
        QMetaObject::invokeMethod(popup, "reject"); // Cancel
        QTRY_VERIFY(!code->isVisible());

        login->login("ana@lumora.test", "secret-pass", true);
        QTRY_VERIFY(code->isVisible());
        // code still points to the field that held 12345, so this shows that the old field was
        // cleared. There is no retry: it must already be empty when it becomes visible.
        QCOMPARE(QQmlProperty::read(code, "text").toString(), "");
        QCOMPARE(dialog->codeError(), "");
        QVERIFY(app.textItems(rule).isEmpty());
    }
};

LUMORA_TEST_MAIN(TestSignInViews)
#include "tst_sign_in_views.moc"
