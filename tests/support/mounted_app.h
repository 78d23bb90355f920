#pragma once

#include "app/lumora_vpn_app.h"
#include "core/di/service_container.h"

#include "fake_https_server.h"
#include "in_memory_secure_storage.h"
#include "virtual_clock.h"

#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>

class QQuickItem;
class QQuickWindow;

namespace lumora::test {

// The root view as the program mounts it, over a scripted HTTPS backend on loopback, real
// stores in a temporary folder, a virtual clock and an in-memory keyring. The backend answers
// the start-up update check with "no update" unless the test scripts its own answer first.
class MountedApp {
public:
    explicit MountedApp(const QByteArray& versionReply = {});
    ~MountedApp();

    // Mounts and shows the window, and waits for the stored-session check to end; false when the
    // root view could not be created.
    bool mount();

    QQuickWindow* window() const { return _window; }
    // The first item whose objectName is `name`, or null.
    QQuickItem* item(const QString& name) const;
    // Every text item currently showing exactly `text`.
    QList<QQuickItem*> textItems(const QString& text) const;
    // The controller a view declares around `item`: the nearest one in it or its ancestors.
    template <typename T>
    static T* controllerAround(QQuickItem* item)
    {
        for (; item; item = item->parentItem()) {
            if (T* found = item->template findChild<T*>(QString(), Qt::FindDirectChildrenOnly))
                return found;
        }
        return nullptr;
    }

    FakeHttpsServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<InMemorySecureStorage> keyring = std::make_shared<InMemorySecureStorage>();
    std::unique_ptr<ServiceContainer> container;
    std::unique_ptr<LumoraVpnApp> app;

private:
    QTemporaryDir _storeDir;
    QQuickWindow* _window = nullptr;
};

} // namespace lumora::test
