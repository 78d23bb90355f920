#pragma once

#include <QObject>

#include <memory>

class QQmlApplicationEngine;

namespace lumora {

class ServiceContainer;

// The root view: a QML engine bound to the service container, showing the program's window.
class LumoraVpnApp final : public QObject {
    Q_OBJECT
public:
    explicit LumoraVpnApp(ServiceContainer& container, QObject* parent = nullptr);
    ~LumoraVpnApp() override;

    // Loads the root QML view; false when it could not be created.
    bool mount();
    QQmlApplicationEngine& engine() { return *_engine; }

private:
    ServiceContainer& _container;
    std::unique_ptr<QQmlApplicationEngine> _engine;
};

} // namespace lumora
