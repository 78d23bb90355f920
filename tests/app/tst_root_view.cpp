// The mounted root view: what it draws for outside texts, the tab bar's icons and the sign-out
// report.
#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/login_screen_controller.h"

#include "mounted_app.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {
const QString markup = QStringLiteral("<b>B</b><img src=\"https://127.0.0.1:9/x.png\">");
const QByteArray signedInAdmin = R"({"data":{"access_token":"a","refresh_token":"r","token_type":"Bearer",)"
                                 R"("expires_in":3600,"user":{"id":"u1","email":"ana@lumora.test","role":"admin"}}})";

// Pixels of an item that differ clearly from the colour at its corner (its background).
int inkOf(QQuickWindow* window, QQuickItem* item)
{
    const QImage shot = window->grabWindow();
    const qreal ratio = window->effectiveDevicePixelRatio();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QImage part = shot.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
    const QColor background = part.pixelColor(0, 0);
    int ink = 0;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            const QColor c = part.pixelColor(x, y);
            if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                    + qAbs(c.blue() - background.blue()) > 90)
                ++ink;
        }
    }
    return ink;
}
} // namespace

class TestRootView : public QObject {
    Q_OBJECT
private slots:
    void outsideTextsAreShownAsTyped_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("backend message in a snack bar") << "snack bar";
        QTest::newRow("code of a redeem link") << "link";
        QTest::newRow("update notes") << "update notes";
    }
    void outsideTextsAreShownAsTyped()
    {
        QFETCH(QString, where);
        const QByteArray forcedUpdate = R"({"data":{"latest_version":"9.1.0","min_supported":"9.0.0",)"
                                        R"("url":"https://downloads.example/lumoravpn","notes":")"
                                        + QByteArray(markup.toUtf8()).replace("\"", "\\\"") + "\"}}";
        MountedApp app(where == "update notes" ? forcedUpdate : QByteArray());
        QVERIFY(app.mount());
        if (where == "snack bar")
            QMetaObject::invokeMethod(app.window(), "showErrorSnackBar", Q_ARG(QVariant, markup));
        else if (where == "link")
            QVERIFY(app.container->appRouterProvider().go("/redeem/" + markup));
        QTRY_VERIFY(!app.textItems(markup).isEmpty());
        for (QQuickItem* text : app.textItems(markup)) {
            QTRY_VERIFY(text->isVisible());
            // Drawn character by character: no bold run, no image, nothing fetched.
            const QFontMetricsF metrics(text->property("font").value<QFont>());
            QVERIFY2(qAbs(text->property("contentWidth").toReal() - metrics.horizontalAdvance(markup)) < 2.0,
                     qPrintable(QString("%1 drawn %2 wide").arg(where).arg(text->property("contentWidth").toReal())));
        }
    }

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
            QTRY_VERIFY((icon = app.item("tabIcon" + QString::number(tab))));
            router.selectBranch(tab);
            QTest::qWait(50);
            const int selected = inkOf(app.window(), icon);
            router.selectBranch((tab + 1) % 5);
            QTest::qWait(50);
            const int idle = inkOf(app.window(), icon);
            QVERIFY2(selected > 20 && idle < selected * 0.8,
                     qPrintable(QString("tab %1: %2 ink pixels selected, %3 not selected").arg(tab).arg(selected).arg(idle)));
        }
    }

    void signOutThatLeavesDataBehindIsReported()
    {
        MountedApp app;
        app.keyring->refusedRemovals = {"refresh_token"};
        QVERIFY(app.mount());
        AuthNotifier& auth = app.container->authNotifierProvider();
        QTRY_COMPARE(auth.currentState().status, AuthStatus::unauthenticated);
        QSignalSpy incomplete(&auth, &AuthNotifier::signOutIncomplete);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sign-out left data in the secure store"));
        QCoro::waitFor(auth.logout());
        QCOMPARE(incomplete.count(), 1);
        const QString message = incomplete.value(0).value(0).toString();
        QVERIFY(!message.isEmpty());
        QTRY_VERIFY(!app.textItems(message).isEmpty());
        QVERIFY(app.textItems(message).first()->isVisible());
    }
};

QTEST_MAIN(TestRootView)
#include "tst_root_view.moc"
