#pragma once

#include "core/platform/device_identity.h"
#include "core/tunnel/tunnel_status.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("core/di/service_container.h")

namespace lumora {

class AppRouter;
class BoolState;
class ConnectionManager;
class DeviceIdentityManager;
class ServiceContainer;
class StringState;

// The connect screen's flow: the connect/disconnect toggle with its device registration and one
// re-registration when the backend no longer knows the device, and the way to the server list.
class ConnectScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::ServiceContainer* services READ services WRITE setServices NOTIFY servicesChanged)
public:
    enum class ToggleAction { disconnect, connect };
    // Up or on its way: disconnect; anything else starts a connect.
    static ToggleAction decide(TunnelStatus shown);

    struct Dependencies {
        ConnectionManager* manager = nullptr;
        DeviceIdentityManager* identity = nullptr;
        StringState* selectedServerId = nullptr;
        StringState* selectedCountry = nullptr;
        BoolState* killSwitch = nullptr;
        AppRouter* router = nullptr;
    };

    explicit ConnectScreenController(QObject* parent = nullptr) : QObject(parent) {}

    ServiceContainer* services() const;
    void setServices(ServiceContainer* services);
    void setDependencies(Dependencies dependencies);

    // Runs the toggle for the state on screen now; a second tap starts a second flow.
    Q_INVOKABLE void handleConnectionToggle();
    QCoro::Task<> toggle(TunnelStatus shown);
    // To the server list, only while not connected.
    Q_INVOKABLE void openServers();
    Q_INVOKABLE static QString countryName(const QString& code, const QString& language);

signals:
    void servicesChanged();
    void snackBarRequested(const QString& message);

private:
    QCoro::Task<> connectWith(DeviceIdentity identity, bool allowReregister);

    QPointer<ServiceContainer> _services;
    QPointer<ConnectionManager> _manager;
    DeviceIdentityManager* _identity = nullptr;
    QPointer<StringState> _selectedServerId;
    QPointer<StringState> _selectedCountry;
    QPointer<BoolState> _killSwitch;
    QPointer<AppRouter> _router;
};

} // namespace lumora
