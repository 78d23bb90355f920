// The root view with a window hidden in the tray: a redeem link handed over by a second start
// brings the window back, so the user sees the page the link opened.
#include "app/lumora_vpn_app.h"
#include "core/di/service_container.h"
#include "core/platform/deep_link_channel.h"
#include "core/platform/key_value_store.h"
#include "fake_window_manager.h"
#include "in_memory_secure_storage.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;

class TestLumoraVpnApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("LUMORA_API_BASE", "https://127.0.0.1:9"); // nothing leaves the machine
    }

    void handedOverLinkShowsTheHiddenWindow()
    {
        QTemporaryDir dir;
        auto stores = std::make_shared<KeyValueStore>();
        QVERIFY(stores->init(dir.path()).isSuccess());
        QVERIFY(stores->openStore("settings", KeyValueStore::ValueType::string).isSuccess());
        auto window = std::make_shared<test::FakeWindowManager>();
        PlatformServices platform;
        platform.keyValueStore = stores;
        platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
        platform.windowManager = window;
        ServiceContainer services(platform);
        LumoraVpnApp root(services);
        QVERIFY(root.mount());
        root.startDeepLinks();

        window->hide();
        window->calls.clear();
        QVERIFY(DeepLinkChannel::handOff("/redeem/CODE-7"));
        QTRY_VERIFY(window->visible);
        QCOMPARE(window->calls, (QStringList{"show", "focus"}));
    }
};

QTEST_MAIN(TestLumoraVpnApp)
#include "tst_lumora_vpn_app.moc"
