// The window manager over a real QWindow: close requests and minimising reach the listener while
// closing is prevented, and destroy() ends the program even with the window hidden.
#include "core/platform/qt_window_manager.h"
#include "core/platform/window_listener.h"
#include "test_program.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

using namespace lumora;

namespace {
// Counts the notifications, so a test can tell one call from none or from a repeat.
struct Listener final : WindowListener {
    int closes = 0;
    int minimizes = 0;
    void onWindowClose() override { ++closes; }
    void onWindowMinimize() override { ++minimizes; }
};
} // namespace

class TestQtWindowManager : public QObject {
    Q_OBJECT
private slots:
    void noWindowIsAFailure()
    {
        // The manager gets a function that looks the window up, so a missing window shows as a
        // null result and becomes an error code.
        QtWindowManager manager([] { return nullptr; });
        QCOMPARE(manager.ensureInitialized().error().code, QString("WINDOW_UNAVAILABLE"));
        manager.hide(); // harmless without a window
        QVERIFY(!manager.isVisible());
    }

    void closeRequestGoesToTheListenerWhilePrevented()
    {
        QWindow window;
        QtWindowManager manager([&] { return &window; });
        QVERIFY(manager.ensureInitialized().isSuccess());
        Listener listener;
        manager.setListener(&listener);
        manager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        manager.setPreventClose(true);
        // Preventing close also changes this application-wide Qt setting, so tests that turn it on
        // turn it off again before they end.
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
        // close() returns false when the close event is refused. The window stays visible and the
        // listener hears of the request once.
        QVERIFY(!window.close());
        QCOMPARE(listener.closes, 1);
        QVERIFY(manager.isVisible());

        manager.hide();
        QVERIFY(!window.isVisible());
        manager.show();
        QVERIFY(window.isVisible());

        manager.setPreventClose(false);
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
        QVERIFY(window.close());
        // The count is still 1: with prevention off, the window closes without telling the
        // listener.
        QCOMPARE(listener.closes, 1);
    }

    void minimisingReachesTheListenerAndShowRestores()
    {
        QWindow window;
        QtWindowManager manager([&] { return &window; });
        QVERIFY(manager.ensureInitialized().isSuccess());
        Listener listener;
        manager.setListener(&listener);
        manager.show();
        window.setWindowStates(Qt::WindowMinimized);
        // No event loop runs in between, so the notice must arrive during the state change itself.
        QCOMPARE(listener.minimizes, 1);
        manager.hide();
        manager.show();
        QVERIFY(!(window.windowStates() & Qt::WindowMinimized));
        QVERIFY(window.isVisible());
        // Hiding and showing again clears the minimised state and must not count as another
        // minimise.
        QCOMPARE(listener.minimizes, 1);
    }

    void destroyEndsTheProgramWithTheWindowHidden()
    {
        QWindow window;
        QtWindowManager manager([&] { return &window; });
        QVERIFY(manager.ensureInitialized().isSuccess());
        Listener listener;
        manager.setListener(&listener);
        manager.setPreventClose(true);
        manager.show();
        manager.hide();
        // The quit request is answered by the event loop that runs the program.
        QTimer::singleShot(0, [&] { manager.destroy(); });
        // If destroy() does not end the loop, this timer ends it after 5 seconds with code 2, so
        // the test fails on the comparison with 0 instead of hanging.
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        limit.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        // destroy() ends the program without asking the listener, even while close is prevented.
        QCOMPARE(listener.closes, 0);
        QVERIFY(!window.isVisible());
        manager.setPreventClose(false);
    }
};

LUMORA_TEST_MAIN(TestQtWindowManager)
#include "tst_qt_window_manager.moc"
