#include "core/di/service_container.h"

#include "core/platform/key_value_store.h"
#include "core/platform/keychain_secure_storage.h"
#include "core/platform/package_info.h"
#include "core/platform/qt_window_manager.h"
#include "core/utils/clock.h"

#include <QGuiApplication>

namespace lumora {

namespace {
template <typename T, typename Build>
T& lazily(std::shared_ptr<T>& slot, Build build)
{
    if (!slot)
        slot = build();
    return *slot;
}

QWindow* firstTopLevelWindow()
{
    const auto windows = QGuiApplication::topLevelWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}
} // namespace

ServiceContainer::ServiceContainer(PlatformServices platform, QObject* parent)
    : QObject(parent), _platform(std::move(platform))
{
}

ServiceContainer::~ServiceContainer() = default;

Clock& ServiceContainer::clock()
{
    return lazily(_platform.clock, [] { return std::make_shared<SystemClock>(); });
}

KeyValueStore& ServiceContainer::keyValueStore()
{
    return lazily(_platform.keyValueStore, [] { return std::make_shared<KeyValueStore>(); });
}

WindowManager& ServiceContainer::windowManager()
{
    return lazily(_platform.windowManager, [] { return std::make_shared<QtWindowManager>(firstTopLevelWindow); });
}

PackageInfoSource& ServiceContainer::packageInfo()
{
    return lazily(_platform.packageInfo, [] { return std::make_shared<BuildPackageInfoSource>(); });
}

SecureStorage& ServiceContainer::secureStorageProvider()
{
    return lazily(_platform.secureStorage, [] { return std::make_shared<KeychainSecureStorage>(); });
}

} // namespace lumora
