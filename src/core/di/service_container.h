#pragma once

#include <QObject>

#include <memory>

namespace lumora {

class Clock;
class KeyValueStore;
class PackageInfoSource;
class SecureStorage;
class WindowManager;

// Platform facilities the container uses instead of building the real ones. Tests fill these in.
struct PlatformServices {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<KeyValueStore> keyValueStore;
    std::shared_ptr<SecureStorage> secureStorage;
    std::shared_ptr<WindowManager> windowManager;
    std::shared_ptr<PackageInfoSource> packageInfo;
};

// The program's service registry: every long-lived service, built on first use and kept for the
// container's life.
class ServiceContainer final : public QObject {
    Q_OBJECT
public:
    explicit ServiceContainer(PlatformServices platform = {}, QObject* parent = nullptr);
    ~ServiceContainer() override;

    // Platform facilities.
    Clock& clock();
    KeyValueStore& keyValueStore();
    WindowManager& windowManager();
    PackageInfoSource& packageInfo();

    // Registry entries.
    SecureStorage& secureStorageProvider();

private:
    PlatformServices _platform;
};

} // namespace lumora
