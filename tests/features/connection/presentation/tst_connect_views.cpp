// What the connect button, the status line, the protocol badge and the transport badge show, per
// status and language, rendered by the real QML engine of the app (offscreen).
#include "app/lumora_vpn_app.h"
#include "core/di/service_container.h"
#include "core/l10n/locale_notifier.h"
#include "core/platform/key_value_store.h"
#include "features/connection/presentation/transport_state_model.h"
#include "fake_connectivity.h"
#include "in_memory_secure_storage.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;

// Builds small QML snippets with the app's own engine and checks the properties, visibility and
// accessible texts of the items they produce. One app is mounted for the whole run over in-memory
// services and a temporary directory, so a locale or context property set by one case is still
// there for the next, and cases that check translated text set the language first. Statuses are
// written into the snippet and transport state comes from a model bound as "testTransport", so no
// case opens a connection. Cases that need exposure, animation or the mouse put the view in a
// window and take it out again at the end.
class TestConnectViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        _stores = std::make_shared<KeyValueStore>();
        QVERIFY(_stores->init(_dir.path()).isSuccess());
        // The stores are opened before the container is built, because the container and the app
        // share this one KeyValueStore object.
        _stores->openStore("settings", KeyValueStore::ValueType::string);
        _stores->openStore("settings_flags", KeyValueStore::ValueType::boolean);
        _stores->openStore("config_cache", KeyValueStore::ValueType::string);
        PlatformServices platform;
        platform.clock = std::make_shared<test::VirtualClock>();
        platform.keyValueStore = _stores;
        platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
        platform.connectivity = std::make_shared<test::FakeConnectivity>();
        platform.simulateTunnel = true;
        _services = std::make_unique<ServiceContainer>(platform);
        _app = std::make_unique<LumoraVpnApp>(*_services);
        // create() needs the engine of a mounted app, so a failure here ends the run before any
        // case uses it.
        QVERIFY(_app->mount());
    }
    void cleanupTestCase()
    {
        // The app was built on a reference to the container, so it has to go first.
        _app.reset();
        _services.reset();
    }

    void buttonAndIndicator_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("ring");
        // What a screen reader announces for the button: what a press does.
        QTest::addColumn<QString>("press");
        // What it announces as the status shown: the label, or in full where the label is short.
        QTest::addColumn<QString>("described");
        // One status with its texts in both languages. `disconnects` is the action of a press,
        // kept apart from the label: "connected" reads "Connected" on the button but is announced
        // as "Disconnect".
        struct Row { const char* status; const char* en; const char* es; const char* lineEn; const char* lineEs; const char* colour; bool ring; bool disconnects; };
        // Ring and press action are independent: "reconnecting" shows the ring yet a press
        // connects, while "connecting" shows it and a press disconnects.
        const Row rows[] = {
            {"disconnected", "Connect", "Conectar", "Disconnected", "Desconectado", "#1a73e8", false, false},
            {"connecting", "Connecting", "Conectando", "Connecting...", "Conectando...", "#ffc107", true, true},
            {"negotiating", "Connecting", "Conectando", "Negotiating protocol...", "Negociando protocolo...", "#ffc107", true, true},
            {"connected", "Connected", "Conectado", "Connected", "Conectado", "#00c853", false, true},
            {"reconnecting", "Reconnecting", "Reconectando", "Reconnecting...", "Reconectando...", "#ffc107", true, false},
            {"disconnecting", "Connect", "Conectar", "Disconnecting...", "Desconectando...", "#1a73e8", false, false},
            {"failed", "Retry", "Reintentar", "Connection failed", "Error de conexión", "#e53935", false, false},
            {"degraded", "No signal", "Sin señal", "No signal — retrying…", "Sin señal — reintentando…", "#ffc107", true, true},
        };
        // Each status gives two data rows, so the eight entries become sixteen, tagged like
        // "failed_en" and "failed_es".
        for (const Row& row : rows) {
            // Only "degraded" has a button label shorter than what is announced: the button says
            // "No signal", the description "No signal — retrying…".
            const bool full = QByteArray(row.status) == "degraded";
            // The values must follow the order of the addColumn calls. Several neighbouring
            // columns are QString, so two swapped texts would not be caught as a type mismatch.
            QTest::newRow(QByteArray(row.status) + "_en") << row.status << "en" << row.en << row.lineEn << row.colour << row.ring
                                                          << (row.disconnects ? "Disconnect" : "Connect")
                                                          << (full ? row.lineEn : row.en);
            QTest::newRow(QByteArray(row.status) + "_es") << row.status << "es" << row.es << row.lineEs << row.colour << row.ring
                                                          << (row.disconnects ? "Desconectar" : "Conectar")
                                                          << (full ? row.lineEs : row.es);
        }
    }
    void buttonAndIndicator()
    {
        QFETCH(QString, status);
        QFETCH(QString, language);
        QFETCH(QString, button);
        QFETCH(QString, line);
        QFETCH(QString, colour);
        QFETCH(bool, ring);
        QFETCH(QString, press);
        QFETCH(QString, described);
        _services->localeProvider().setLocale(language);
        // Both views sit in one Column so that a single object owns them; the object names 'b' and
        // 'i' are how they are found again.
        std::unique_ptr<QObject> view(create("Column { ConnectButton { objectName: 'b'; status: '" + status
                                             + "' } StatusIndicator { objectName: 'i'; status: '" + status + "' } }"));
        // create() returns null when the snippet does not compile; stopping here keeps the lookups
        // below from dereferencing it.
        QVERIFY(view);
        QObject* b = view->findChild<QObject*>("b");
        QObject* i = view->findChild<QObject*>("i");
        QCOMPARE(b->property("text").toString(), button);
        // The label drawn inside the button is checked as well as the button's own property, since
        // one could change without the other.
        QCOMPARE(b->findChild<QObject*>("connectLabel")->property("text").toString(), button);
        QCOMPARE(b->findChild<QObject*>("progressRing")->property("visible").toBool(), ring);
        // QColor::name() gives lower-case "#rrggbb", so the table's colours have to be written in
        // lower case too.
        QCOMPARE(b->property("startColor").value<QColor>().name(), colour);
        QVERIFY(b->property("enabled").toBool()); // every status takes taps
        QCOMPARE(i->property("text").toString(), line);
        // The interface belongs to Qt's accessibility cache and is not deleted here.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(b);
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Name), press);
        QCOMPARE(spoken->text(QAccessible::Description), described);
        // The other language redraws the same views.
        _services->localeProvider().setLocale(language == "es" ? "en" : "es");
        // This holds only while the two button texts differ for every status in the table, as they
        // do now ("Retry" and "Reintentar", for example). A status with the same word in both
        // languages would fail here.
        QVERIFY(b->property("text").toString() != button);
        // Going back to the first language shows that the text follows each change, not just the
        // first one, without the view being created again.
        _services->localeProvider().setLocale(language);
        QCOMPARE(b->property("text").toString(), button);
    }

    // Connected through the desktop's proxy alone: the status line says how little is carried,
    // in either language; other statuses and the button are as always.
    void proxyOnlyLine_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("proxyOnly");
        QTest::addColumn<QString>("line");
        QTest::newRow("proxy only, es") << "connected" << "es" << true << "Conectado — solo las apps que usan el proxy del sistema";
        QTest::newRow("proxy only, en") << "connected" << "en" << true << "Connected — only apps that use the system proxy";
        QTest::newRow("everything, es") << "connected" << "es" << false << "Conectado";
        // The flag is set but the status is not "connected", so the usual line has to win over the
        // proxy-only one.
        QTest::newRow("not yet connected") << "negotiating" << "es" << true << "Negociando protocolo...";
    }
    void proxyOnlyLine()
    {
        QFETCH(QString, status);
        QFETCH(QString, language);
        QFETCH(bool, proxyOnly);
        QFETCH(QString, line);
        _services->localeProvider().setLocale(language);
        // The flag is written into the snippet as a QML literal, giving for example
        // "StatusIndicator { status: 'connected'; proxyOnly: true }".
        std::unique_ptr<QObject> view(create(QString("StatusIndicator { status: '%1'; proxyOnly: %2 }")
                                                 .arg(status, proxyOnly ? "true" : "false")));
        QVERIFY(view);
        QCOMPARE(view->property("text").toString(), line);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(view.get());
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Name), line);
    }

    void pulseOnlyWhileShownAndConnected()
    {
        std::unique_ptr<QObject> view(create("ConnectButton { status: 'connected' }"));
        QVERIFY(view);
        // Not in a shown window: nothing moves.
        QVERIFY(!view->property("pulsing").toBool());
        QQuickWindow window;
        // This sets only the visual parent; the unique_ptr still owns the button.
        qobject_cast<QQuickItem*>(view.get())->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(view->property("pulsing").toBool());
        // Breathes between 1.0 and 1.03, the glow with it.
        QObject* circle = view->findChild<QObject*>("connectCircle");
        // The scale starts at 1.0 and grows with the animation, so the lower bound is polled. The
        // upper bound is then read with no event loop in between, on the same animation frame.
        QTRY_VERIFY(circle->property("scale").toReal() > 1.0);
        QVERIFY(circle->property("scale").toReal() <= 1.03);
        window.hide();
        QTRY_VERIFY(!view->property("pulsing").toBool());
        // Hiding must not leave the circle stopped at an in-between size such as 1.02.
        QCOMPARE(circle->property("scale").toReal(), 1.0);
        // `window` is declared after `view` and is destroyed first, so the button leaves its scene
        // while both still exist.
        qobject_cast<QQuickItem*>(view.get())->setParentItem(nullptr);
    }

    void protocolBadge_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<QString>("label");
        QTest::newRow("wireguard, inert") << "wireguard" << false << "WireGuard";
        QTest::newRow("amnezia, interactive") << "amneziaWg" << true << "AmneziaWG";
        QTest::newRow("websocket") << "websocket" << true << "WebSocket TLS";
    }
    void protocolBadge()
    {
        QFETCH(QString, protocol);
        QFETCH(bool, interactive);
        QFETCH(QString, label);
        std::unique_ptr<QObject> badge(create("ProtocolBadge { protocol: '" + protocol + "'; interactive: "
                                              + (interactive ? "true" : "false") + " }"));
        QVERIFY(badge);
        QCOMPARE(badge->property("text").toString(), label);
        QCOMPARE(badge->property("enabled").toBool(), interactive);
        // The arrow and the enabled state follow the same flag: an inert badge has neither.
        QCOMPARE(badge->findChild<QObject*>("expandArrow")->property("visible").toBool(), interactive);
        // The snippet asks for no pin, so the icon stays hidden whether or not the badge is
        // interactive.
        QVERIFY(!badge->findChild<QObject*>("pinIcon")->property("visible").toBool());
        // A chip that opens nothing is read as a label, not as a disabled button.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(badge.get());
        QVERIFY(spoken);
        QCOMPARE(spoken->role(), interactive ? QAccessible::Button : QAccessible::StaticText);
        QCOMPARE(spoken->text(QAccessible::Name), label);
    }

    void transportBadgeDotFollowsMonitoring()
    {
        // Both constructor arguments are null; the state comes from the show() and setMonitoring()
        // calls below. The model is declared before the badge so that it outlives the bindings
        // that read it.
        TransportStateModel model(nullptr, nullptr);
        model.show(ConnectionProfile{.protocol = "amneziawg", .priority = 2, .transport = "amneziawg"}, {});
        // The property has to be set before create(), because the snippet resolves `testTransport`
        // in this root context while it is being built.
        _app->engine().rootContext()->setContextProperty("testTransport", &model);
        std::unique_ptr<QObject> badge(create("TransportStatusBadge { transport: testTransport }"));
        QVERIFY(badge);
        QVERIFY(badge->property("visible").toBool());
        QObject* dot = badge->findChild<QObject*>("healthDot");
        // An active profile is enough to show the badge, but the dot stays still until monitoring
        // is on.
        QVERIFY(!dot->property("active").toBool());
        model.setMonitoring(true);
        QVERIFY(dot->property("active").toBool());
        // With no active profile the whole badge hides, although monitoring is still on.
        model.show(std::nullopt, {});
        QVERIFY(!badge->property("visible").toBool());
    }

    // A failing check shows the error icon on the chip and on the active row of the chain, and says
    // so in words; no check yet and a passing one show none.
    void healthErrorIcon_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<bool>("icon");
        // `passed` is not used in this row: with `checked` false no health result reaches the
        // model.
        QTest::newRow("no check yet") << false << false << false;
        QTest::newRow("passing check") << true << true << false;
        QTest::newRow("failing check") << true << false << true;
    }
    void healthErrorIcon()
    {
        QFETCH(bool, checked);
        QFETCH(bool, passed);
        QFETCH(bool, icon);
        TransportStateModel model(nullptr, nullptr);
        const ConnectionProfile active{.protocol = "amneziawg", .priority = 2, .transport = "amneziawg"};
        // The active profile is second in the chain, after wireguard, which puts its row at index
        // 1 in the checks below.
        model.show(active, {ConnectionProfile{.protocol = "wireguard", .priority = 1, .transport = "wireguard"}, active});
        // Monitoring is on in all three rows, so "no check yet" proves that monitoring alone
        // raises no error icon.
        model.setMonitoring(true);
        if (checked)
            model.showHealth(TransportHealthStatus{.isHealthy = passed, .latencyMs = 40, .packetLoss = passed ? 0.0 : 100.0});
        _app->engine().rootContext()->setContextProperty("testTransport", &model);
        // The indicator is expanded because isVisible() also depends on the ancestors: an icon
        // inside a hidden row would read as not visible whatever the health.
        std::unique_ptr<QObject> view(create("Column { TransportStatusBadge { objectName: 'badge'; transport: testTransport }"
                                             " TransportFallbackIndicator { width: 360; transport: testTransport; expanded: true } }"));
        QVERIFY(view);
        auto* root = qobject_cast<QQuickItem*>(view.get());
        QQuickItem* chipIcon = itemNamed(root, "unhealthyIcon");
        QList<QQuickItem*> rowIcons = itemsNamed(root, "healthErrorIcon");
        QVERIFY(chipIcon);
        QCOMPARE(rowIcons.size(), 2);
        QCOMPARE(chipIcon->isVisible(), icon);
        // Only the active row (the second) carries the health.
        QCOMPARE(rowIcons[0]->isVisible(), false);
        QCOMPARE(rowIcons[1]->isVisible(), icon);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(view->findChild<QObject*>("badge"));
        QVERIFY(spoken);
        // "healthy" is also the description before any check has run, matching the missing icon.
        QCOMPARE(spoken->text(QAccessible::Description), icon ? "unhealthy" : "healthy");
    }

    // The chip's tool tip opens below it, clear of the status line above.
    void transportToolTipBelowTheChip()
    {
        TransportStateModel model(nullptr, nullptr);
        model.show(ConnectionProfile{.protocol = "amneziawg", .priority = 2, .transport = "amneziawg"}, {});
        _app->engine().rootContext()->setContextProperty("testTransport", &model);
        // Placed at y 200 in a window 400 high, the chip has free space above it and below it, so
        // the tip could open on either side.
        std::unique_ptr<QObject> view(create("TransportStatusBadge { transport: testTransport; x: 150; y: 200 }"));
        QVERIFY(view);
        QQuickWindow window;
        window.resize(400, 400);
        auto* badge = qobject_cast<QQuickItem*>(view.get());
        badge->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* tip = view->findChild<QObject*>("transportToolTip");
        QVERIFY(tip);
        // The tip's parent is the item it is attached to, so the hover point and the bottom edge
        // are measured on that item and not on the whole badge.
        auto* chip = tip->property("parent").value<QQuickItem*>();
        QVERIFY(chip);
        // Scene coordinates are the window's own coordinates, which is what mouseMove expects.
        QTest::mouseMove(&window, chip->mapToScene(chip->boundingRect().center()).toPoint());
        // `opened` turns true only once the popup is fully open, so the position read below is no
        // longer that of an opening transition.
        QTRY_VERIFY(tip->property("opened").toBool());
        auto* content = tip->property("contentItem").value<QQuickItem*>();
        QVERIFY(content);
        QCOMPARE(content->property("text").toString(), model.activeFullName());
        const qreal chipBottom = chip->mapToScene(QPointF(0, chip->height())).y();
        // The top of the tip's content is compared with the bottom of the chip, both in scene
        // coordinates. Touching counts as below.
        QVERIFY2(content->mapToScene(QPointF(0, 0)).y() >= chipBottom,
                 qPrintable(QString("tip at %1, chip ends at %2").arg(content->mapToScene(QPointF(0, 0)).y()).arg(chipBottom)));
        // The badge leaves the window before the window, declared later, is destroyed.
        badge->setParentItem(nullptr);
    }

private:
    // Searches the visual tree breadth first, starting with `root` itself, which must not be null.
    // It goes through childItems() because visual children, such as the delegates of a Repeater,
    // need not be QObject descendants that findChild() reaches. Matches at the same depth come out
    // in child order, so the icon of the first row precedes that of the second.
    static QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name)
    {
        QList<QQuickItem*> found;
        QList<QQuickItem*> pending{root};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            if (next->objectName() == name)
                found << next;
            pending << next->childItems();
        }
        return found;
    }
    // value(0) gives null for an empty list, so a missing item fails the caller's check instead of
    // an index assertion.
    static QQuickItem* itemNamed(QQuickItem* root, const QString& name) { return itemsNamed(root, name).value(0); }

    // Compiles `body` from memory and returns its root object, which the caller owns, or null
    // after logging the errors.
    QObject* create(const QString& body)
    {
        QQmlComponent component(&_app->engine());
        component.setData(("import QtQuick\nimport Lumora\n" + body).toUtf8(), QUrl("qrc:/test/View.qml"));
        QObject* object = component.create(_app->engine().rootContext());
        if (!object)
            qWarning() << component.errors();
        return object;
    }

    // Declared first so that it is destroyed last, after the objects that use the files in it.
    QTemporaryDir _dir;
    std::shared_ptr<KeyValueStore> _stores;
    std::unique_ptr<ServiceContainer> _services;
    std::unique_ptr<LumoraVpnApp> _app;
};

LUMORA_TEST_MAIN(TestConnectViews)
#include "tst_connect_views.moc"
