// The root view with a window hidden in the tray: a redeem link handed over by a second start
// brings the window back, so the user sees the page the link opened; a second start without a
// link brings it back and ends, leaving one program in charge of the tunnel.
#include "app/lumora_vpn_app.h"
#include "core/di/service_container.h"
#include "core/router/app_router.h"
#include "core/platform/deep_link_channel.h"
#include "core/platform/key_value_store.h"
#include "features/auth/presentation/auth_notifier.h"
#include "fake_window_manager.h"
#include "in_memory_secure_storage.h"
#include "test_program.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;

class TestLumoraVpnApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The program's own names and this test's own folders, so that a started program finds
        // this one's link socket and nobody else's.
        QCoreApplication::setOrganizationName("LumoraVPN");
        QCoreApplication::setApplicationName("LumoraVPN");
        QVERIFY(home.isValid());
        QVERIFY(QDir(home.path()).mkpath("runtime"));
        QVERIFY(QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toUtf8());
        qputenv("TMPDIR", home.path().toUtf8());
        qputenv("LUMORA_API_BASE", "https://127.0.0.1:9"); // nothing leaves the machine
    }

    void init()
    {
        stores = std::make_shared<KeyValueStore>();
        window = std::make_shared<test::FakeWindowManager>();
        QVERIFY(stores->init(storeDir.path()).isSuccess());
        QVERIFY(stores->openStore("settings", KeyValueStore::ValueType::string).isSuccess());
        PlatformServices platform;
        platform.keyValueStore = stores;
        platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
        platform.windowManager = window;
        services = std::make_unique<ServiceContainer>(platform);
        root = std::make_unique<LumoraVpnApp>(*services);
        QVERIFY(root->mount());
        root->startDeepLinks();
        // The stored-session check reads the keyring: let it end while everything it uses lives.
        AuthNotifier& auth = services->authNotifierProvider();
        QVERIFY(QTest::qWaitFor([&] { return auth.currentState().status != AuthStatus::initial; }, 10000));
    }

    void cleanup()
    {
        root.reset();
        services.reset();
    }

    void handedOverLinkShowsTheHiddenWindow()
    {
        window->hide();
        window->calls.clear();
        QVERIFY(DeepLinkChannel::handOff("/redeem/CODE-7"));
        QTRY_VERIFY(window->visible);
        QCOMPARE(window->calls, (QStringList{"show", "restore", "focus"}));
        QCOMPARE(services->appRouterProvider().location(), "/redeem/CODE-7");
    }

    // The real program started a second time, without a link.
    void secondStartShowsTheWindowAndEnds()
    {
        window->minimize();
        window->hide();
        window->calls.clear();
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        second.setProcessEnvironment(env);
        second.start(LUMORA_HOST_BINARY, {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY(window->visible);
        QCOMPARE(window->calls, (QStringList{"show", "restore", "focus"}));
        QVERIFY(!window->minimized);
        // It never got as far as a window of its own.
        QFile log(home.path() + "/lumora_startup.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(!log.readAll().contains("runApp returned"));
    }

private:
    QTemporaryDir home;
    QTemporaryDir storeDir;
    std::shared_ptr<KeyValueStore> stores;
    std::shared_ptr<test::FakeWindowManager> window;
    std::unique_ptr<ServiceContainer> services;
    std::unique_ptr<LumoraVpnApp> root;
};

LUMORA_TEST_MAIN(TestLumoraVpnApp)
#include "tst_lumora_vpn_app.moc"
