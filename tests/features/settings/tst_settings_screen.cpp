// The settings screen as a user sees it: the choice in use shown checked, rows whose texts stay
// clear of their icons, and the switches' icons drawn.
#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/login_screen_controller.h"
#include "features/settings/presentation/settings_controller.h"
#include "sign_in_replies.h"
#include "test_program.h"

#include "mounted_app.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {
// Drives the mounted app through its item tree: a scripted sign-in leads to the settings screen,
// then controls are triggered by invoking their signals and judged by the properties of the items
// found. Each test mounts its own app and opens the screen first. Items are looked up by walking
// child items breadth first; this walk leaves hidden ones out of the result but still searches
// below them. Since the interface updates over several event loop turns, the tests wait for a
// state before reading what depends on it.
QList<QQuickItem*> itemsInheriting(QQuickItem* root, const char* type)
{
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (next->inherits(type) && next->isVisible())
            found << next;
        pending << next->childItems();
    }
    return found;
}

// Goes one stage at a time and returns false at the first that does not arrive, so callers must
// check the result before touching any item. The login reply is queued before mounting, ready for
// the request that `login` sends.
bool openSettings(MountedApp& app)
{
    app.server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, signedInAdmin));
    if (!app.mount())
        return false;
    AppRouter& router = app.container->appRouterProvider();
    // The login controller is used without a null check just below, so it must exist by then; the
    // session state must also have settled as signed out.
    if (!QTest::qWaitFor([&] { return app.window()->findChild<LoginScreenController*>()
                                      && app.container->authNotifierProvider().currentState().status == AuthStatus::unauthenticated; }))
        return false;
    app.window()->findChild<LoginScreenController*>()->login("ana@lumora.test", "secret-pass", true);
    if (!QTest::qWaitFor([&] { return router.location() == "/"; }))
        return false;
    router.selectBranch(3);
    // The selector is null until the page is built and may exist before it is shown, hence both
    // checks.
    return QTest::qWaitFor([&] { return app.item("languageSelector") && app.item("languageSelector")->isVisible(); });
}
} // namespace

class TestSettingsScreen : public QObject {
    Q_OBJECT
private slots:
    void choiceInUseIsChecked_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("inUse");
        QTest::newRow("language") << "languageSelector" << "Español";
        QTest::newRow("appearance") << "appearanceSelector" << "Sistema";
    }
    void choiceInUseIsChecked()
    {
        QFETCH(QString, selector);
        QFETCH(QString, inUse);
        MountedApp app;
        QVERIFY(openSettings(app));
        // Invoking the signal by name needs no mouse position, so the row's place on the screen
        // does not matter.
        QMetaObject::invokeMethod(app.item(selector), "clicked");
        QList<QQuickItem*> choices;
        QTRY_VERIFY((choices = itemsInheriting(app.window()->contentItem(), "QQuickRadioDelegate")).size() >= 2);
        // Walks the tree afresh on every call, so no pointer to a delegate is kept while lists
        // open or change.
        const auto checkedNow = [&] {
            QStringList checked;
            for (QQuickItem* choice : itemsInheriting(app.window()->contentItem(), "QQuickRadioDelegate")) {
                if (choice->property("checked").toBool())
                    checked << choice->property("text").toString();
            }
            return checked;
        };
        QCOMPARE(checkedNow(), QStringList{inUse});
        // With the other list open too, each shows its own choice.
        QMetaObject::invokeMethod(app.item(selector == "languageSelector" ? "appearanceSelector" : "languageSelector"), "clicked");
        QTRY_COMPARE(itemsInheriting(app.window()->contentItem(), "QQuickRadioDelegate").size(), 5);
        // One mark per list. Two in total, with the expected label among them, shows that opening
        // the second list did not disturb the first.
        QCOMPARE(checkedNow().size(), 2);
        QVERIFY(checkedNow().contains(inUse));
        // Choosing another moves the mark to it, and back again.
        for (const QString& pick : {QStringLiteral("Oscuro"), QStringLiteral("Sistema")}) {
            // Both picks belong to the appearance list, whichever row is running. After "Oscuro"
            // the marks are "Español" and "Oscuro"; a count of 3 would mean "Sistema" had kept its
            // own.
            for (QQuickItem* choice : itemsInheriting(app.window()->contentItem(), "QQuickRadioDelegate")) {
                if (choice->property("text").toString() == pick)
                    QMetaObject::invokeMethod(choice, "clicked");
            }
            QTRY_VERIFY(checkedNow().contains(pick));
            QCOMPARE(checkedNow().size(), 2);
        }
        QTest::qWait(100); // the screen's own store reads end before the app goes
    }

    // Every icon of the screen draws a glyph, the kill switch's local-network row included, and
    // a long subtitle wraps before the row's trailing icon.
    void rowsDrawTheirIconsAndKeepClearOfThem()
    {
        MountedApp app;
        QVERIFY(openSettings(app));
        // A narrow window forces the long subtitle to wrap, which the check on its line count
        // relies on.
        app.window()->resize(380, 640);
        QQuickItem* killSwitch = app.item("killSwitchToggle");
        QVERIFY(killSwitch);
        auto* settings = MountedApp::controllerAround<SettingsController>(killSwitch);
        QVERIFY(settings);
        // The local network row is shown only once the kill switch is on, so it is waited for
        // before its icons are inspected.
        settings->setProperty("killSwitch", true);
        QTRY_VERIFY(app.item("allowLocalNetworkToggle") && app.item("allowLocalNetworkToggle")->isVisible());
        QStringList blank;
        QList<QQuickItem*> pending{app.item("allowLocalNetworkToggle"), app.item("exportLogsEntry"), app.item("killSwitchToggle")};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            // Having a `codepoints` property is what identifies an icon here; an empty `text` on a
            // visible one means no glyph is drawn. Names are collected so that a failure lists
            // every blank icon.
            if (next->property("codepoints").isValid() && next->isVisible() && next->property("text").toString().isEmpty())
                blank << next->property("name").toString();
            pending << next->childItems();
        }
        QVERIFY2(blank.isEmpty(), qPrintable("icons without a glyph: " + blank.join(", ")));

        QQuickItem* entry = app.item("exportLogsEntry");
        QQuickItem* subtitle = nullptr;
        QQuickItem* chevron = nullptr;
        QList<QQuickItem*> inside{entry};
        while (!inside.isEmpty()) {
            QQuickItem* next = inside.takeFirst();
            if (next->objectName() == "subtitle")
                subtitle = next;
            if (next->objectName() == "trailingIcon")
                chevron = next;
            inside << next->childItems();
        }
        QVERIFY(subtitle && chevron);
        // Without at least two lines the position check below would pass on a short text and prove
        // nothing about wrapping.
        QTRY_VERIFY(subtitle->property("lineCount").toInt() >= 2);
        // Uses the width of the laid-out text, not of its item, and scene coordinates because the
        // two items may have different parents. Text starting at 60 and 250 wide ends at 310, so
        // the chevron must start at 310 or later.
        const qreal textRight = subtitle->mapToScene(QPointF(subtitle->property("contentWidth").toReal(), 0)).x();
        QVERIFY2(textRight <= chevron->mapToScene(QPointF(0, 0)).x(),
                 qPrintable(QString("the subtitle ends at %1, the chevron starts at %2")
                                .arg(textRight).arg(chevron->mapToScene(QPointF(0, 0)).x())));
        QTest::qWait(100);
    }
};

LUMORA_TEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
