// Controls that draw their own background replace the style's focus highlight: each must draw
// keyboard focus itself. Rendered by the app's QML engine (offscreen): the picture with the focus
// differs from the one without.
#include "mounted_app.h"
#include "test_program.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace lumora;

// Each row is a snippet of QML, built by the mounted app's engine and grabbed twice without focus,
// then again with it.
class TestFocusCues : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(_mounted.mount()); }

    // Each snippet sets what its control needs to show itself, such as a complete modelData for
    // the server card.
    void keyboardFocusIsDrawn_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("connect button") << "ConnectButton { status: 'disconnected' }";
        QTest::newRow("server selector") << "ServerSelector { width: 300; serverName: 'Madrid 1'; countryLabel: 'España' }";
        QTest::newRow("protocol badge") << "ProtocolBadge { protocol: 'amneziaWg'; interactive: true }";
        QTest::newRow("server card")
            << "ServerCard { width: 300; modelData: ({ id: '1', name: 'Madrid 1', city: 'Madrid', flag: '', premium: false,"
               " latency: '', online: true, load: '10%', loadColor: 'green' }) }";
        QTest::newRow("client card")
            << "ManagedClientCard { width: 340; client: ({ displayName: 'Lía', statusText: 'Activo' }) }";
        QTest::newRow("outlined button") << "OutlinedButton { width: 200; text: 'Gestionar' }";
        QTest::newRow("primary button") << "PrimaryButton { width: 200; text: 'Iniciar sesión' }";
    }
    void keyboardFocusIsDrawn()
    {
        QFETCH(QString, view);
        QQmlComponent component(&_mounted.app->engine());
        component.setData(("import QtQuick\nimport Lumora\n" + view).toUtf8(), QUrl("qrc:/test/View.qml"));
        // Declared before the window and so destroyed after it; the control is taken out of the
        // scene at the end for that reason.
        std::unique_ptr<QObject> object(component.create(_mounted.app->engine().rootContext()));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* control = qobject_cast<QQuickItem*>(object.get());
        QQuickWindow window;
        window.resize(400, 300);
        window.setColor(Qt::white);
        control->setPosition({30, 30});
        control->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
        const QImage unfocused = window.grabWindow();
        // If the picture changed without focus, a difference found later would prove nothing.
        QCOMPARE(window.grabWindow(), unfocused); // nothing moves by itself

        // The reason matters: Qt Quick Controls set visualFocus for focus by keyboard, not for
        // focus by mouse.
        control->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(control->hasActiveFocus());
        // Grabs again until the picture differs or the time limit passes, so a mark that fades in
        // counts too.
        QTRY_VERIFY2(window.grabWindow() != unfocused, "keyboard focus left no mark");
        control->setParentItem(nullptr);
    }

private:
    test::MountedApp _mounted;
};

LUMORA_TEST_MAIN(TestFocusCues)
#include "tst_focus_cues.moc"
