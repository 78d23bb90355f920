/*
 * Builds the whole application on test services, shows its window and lets tests find items in it.
 * The constructor scripts the backend and sets the environment before it creates the container and
 * the app, and mounting then waits until the start-up work has settled. Lookups need a mounted
 * window; before that they find nothing.
 */
#include "mounted_app.h"

#include "core/di/async_value.h"
#include "core/platform/key_value_store.h"
#include "core/platform/no_op_kill_switch.h"
#include "core/platform/package_info.h"
#include "features/auth/presentation/auth_notifier.h"
#include "fake_url_opener.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace lumora::test {

namespace {
class FixedPackageInfo final : public PackageInfoSource {
public:
    // Equal to the default reply's latest version, 1.0.0, so that reply offers no update.
    std::optional<PackageInfo> packageInfo() const override { return PackageInfo{"LumoraVPN", "1.0.0", "1"}; }
};

void collect(QQuickItem* item, const QString& text, QList<QQuickItem*>& found)
{
    // Matches by the base class name, so types derived from the built-in text item count as well.
    // Visibility isn't checked.
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        found << item;
    for (QQuickItem* child : item->childItems())
        collect(child, text, found);
}
} // namespace

MountedApp::MountedApp(const QByteArray& versionReply)
{
    // Queued first, so this reply is the front one for the path; replies a test adds later serve
    // the following requests.
    server.enqueue("GET", "/v1/app/version",
                   FakeReply::json(200, versionReply.isEmpty()
                                            ? QByteArray(R"({"data":{"latest_version":"1.0.0","min_supported":"0.0.1"}})")
                                            : versionReply));
    qputenv("LUMORA_API_BASE", server.baseUrl().toString().toUtf8());
    qputenv("LUMORA_API_CA", TestCertificates::testCaFile().toUtf8());
    auto stores = std::make_shared<KeyValueStore>();
    stores->init(_storeDir.path());
    stores->openStore("settings", KeyValueStore::ValueType::string);
    PlatformServices platform;
    // The clock and keyring are shared with the public members, so a test can still steer them
    // after the container has taken the services.
    platform.clock = clock;
    platform.keyValueStore = stores;
    platform.secureStorage = keyring;
    platform.packageInfo = std::make_shared<FixedPackageInfo>();
    platform.urlOpener = std::make_shared<FakeUrlOpener>();
    // Tests run as root: a kill switch of the machine's own firewall must never engage here.
    platform.killSwitch = std::make_shared<NoOpKillSwitch>();
    container = std::make_unique<ServiceContainer>(std::move(platform));
    app = std::make_unique<LumoraVpnApp>(*container);
}

MountedApp::~MountedApp()
{
    // The app was built on a reference to the container, so it goes first. Both are gone before
    // the variables are unset.
    app.reset();
    container.reset();
    qunsetenv("LUMORA_API_BASE");
    qunsetenv("LUMORA_API_CA");
}

bool MountedApp::mount()
{
    if (!app->mount())
        return false;
    // A missing root object gives null here, and so does a root that isn't a window.
    _window = qobject_cast<QQuickWindow*>(app->engine().rootObjects().value(0));
    if (!_window)
        return false;
    _window->resize(420, 760);
    _window->show();
    _window->requestActivate();
    // The stored-session check and the update check (after the first frame) run against the
    // keyring and the backend: let them end while everything they use lives.
    AuthNotifier& auth = container->authNotifierProvider();
    AsyncValue& updates = container->appUpdateProvider();
    // The waits run in order, the last two with up to 10 seconds each, and a timeout makes mount
    // return false too. Asking for an observer keeps an update check that nobody has subscribed to
    // yet from passing as finished.
    return QTest::qWaitForWindowExposed(_window)
           && QTest::qWaitFor([&] { return auth.currentState().status != AuthStatus::initial; }, 10000)
           && QTest::qWaitFor([&] { return updates.observers() > 0 && updates.status() != AsyncValue::Loading; }, 10000);
}

QQuickItem* MountedApp::item(const QString& name) const
{
    if (!_window)
        return nullptr;
    // Searches the QObject tree, which covers items declared directly in the view.
    if (auto* found = _window->findChild<QQuickItem*>(name))
        return found;
    // Items made by views (stacks, repeaters) hang in the item tree only.
    QList<QQuickItem*> pending{_window->contentItem()};
    // Taking from the front and adding children at the back goes level by level, so of several
    // items with one name the shallowest wins.
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (next->objectName() == name)
            return next;
        pending << next->childItems();
    }
    return nullptr;
}

QList<QQuickItem*> MountedApp::textItems(const QString& text) const
{
    QList<QQuickItem*> found;
    if (_window)
        collect(_window->contentItem(), text, found);
    return found;
}

} // namespace lumora::test
