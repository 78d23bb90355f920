#include "app/lumora_vpn_app.h"

#include "core/di/service_container.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>

namespace lumora {

LumoraVpnApp::LumoraVpnApp(ServiceContainer& container, QObject* parent)
    : QObject(parent), _container(container), _engine(std::make_unique<QQmlApplicationEngine>())
{
}

LumoraVpnApp::~LumoraVpnApp() = default;

bool LumoraVpnApp::mount()
{
    _engine->rootContext()->setContextProperty(QStringLiteral("services"), &_container);
    _engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Lumora/app/Main.qml")));
    return !_engine->rootObjects().isEmpty();
}

} // namespace lumora
