// The real tray icon on an X display with a tray host (Xvfb and trayer of the test's own). Skips,
// saying why, where either is missing.
#include "core/di/service_container.h"
#include "core/platform/desktop/desktop_integration.h"
#include "core/platform/desktop/qt_tray_icon.h"
#include "core/platform/desktop/xdg_launch_at_login.h"
#include "core/platform/key_value_store.h"
#include "fake_connectivity.h"
#include "fake_desktop_notifier.h"
#include "fake_window_manager.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/presentation/quick_connect.h"
#include "in_memory_secure_storage.h"
#include "tray_desktop.h"
#include "virtual_clock.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;

namespace {
QString skipReason;
} // namespace

class TestQtTrayIcon : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!skipReason.isEmpty())
            QSKIP(qPrintable(skipReason));
        // The tray host takes a moment to claim the tray selection.
        if (!QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
            QSKIP("trayer runs but no tray host claimed the display's tray");
    }

    void trayShowsTheIconAndTheEightEntries()
    {
        QTemporaryDir dir;
        auto stores = std::make_shared<KeyValueStore>();
        QVERIFY(stores->init(dir.path()).isSuccess());
        QVERIFY(stores->openStore("settings", KeyValueStore::ValueType::string).isSuccess());
        PlatformServices platform;
        platform.clock = std::make_shared<test::VirtualClock>();
        platform.keyValueStore = stores;
        platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
        platform.connectivity = std::make_shared<test::FakeConnectivity>();
        platform.simulateTunnel = true;
        ServiceContainer services(platform);
        QtTrayIcon tray;
        test::FakeWindowManager window;
        test::FakeDesktopNotifier notifier;
        XdgLaunchAtLogin autostart(dir.path() + "/autostart");
        QuickConnect& quickConnect = services.quickConnectToggleProvider();
        // The program's own directory, where the build puts the icon as an install would.
        DesktopIntegration desktop(services.connectionManagerProvider(), [&] { return quickConnect.toggle(); },
                                   [] { return true; },
                                   {window, tray, notifier, autostart, services.packageInfo()},
                                   QStringLiteral(LUMORA_HOST_BINARY));
        QVERIFY(QFileInfo::exists(desktop.resolveTrayIconPath()));
        const Result<void> started = desktop.init();
        QVERIFY2(started.isSuccess(), started.isSuccess() ? "" : qPrintable(started.error().toString()));
        QVERIFY(desktop.missingFacilities().isEmpty());

        QSystemTrayIcon* icon = tray.systemTrayIcon();
        QVERIFY(icon->isVisible());
        QVERIFY(!icon->icon().isNull());
        QCOMPARE(icon->toolTip(), QString("LumoraVPN — Desconectado"));
        // Embedded by the tray host: the icon has a place on the display.
        QTRY_VERIFY_WITH_TIMEOUT(!icon->geometry().isEmpty(), 10000);

        const QList<QAction*> actions = tray.menu()->actions();
        QCOMPARE(actions.size(), 8);
        QStringList texts;
        for (QAction* action : actions)
            texts << (action->isSeparator() ? QString("-") : action->text());
        QCOMPARE(texts, (QStringList{"Desconectado", "-", "Conectar", "Abrir LumoraVPN", "-", "Iniciar con el sistema",
                                     "-", "Salir"}));
        QVERIFY(!actions[0]->isEnabled());
        QVERIFY(actions[5]->isCheckable());
        QVERIFY(!actions[5]->isChecked());

        // A click on an entry reaches the integration: launch at login switches on.
        actions[5]->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(autostart.entryPath()), 5000);
        QTRY_VERIFY(tray.menu()->actions().value(5) && tray.menu()->actions()[5]->isChecked());

        tray.destroy();
        QVERIFY(!tray.systemTrayIcon());
    }
};

int main(int argc, char** argv)
{
    test::TrayDesktop desktop;
    if (!desktop.start()) {
        skipReason = desktop.skipReason();
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TestQtTrayIcon test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qt_tray_icon.moc"
