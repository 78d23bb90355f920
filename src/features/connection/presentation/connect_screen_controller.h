#pragma once

#include "core/platform/device_identity.h"
#include "core/tunnel/tunnel_status.h"
#include "core/utils/task_scope.h"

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
class KillSwitchGuard;
class ServiceContainer;
class StringState;

// The connect screen's flow: the connect/disconnect toggle with its device registration and one
// re-registration when the backend no longer knows the device, the way to the server list, and
// the way out of a kill-switch block while no tunnel is up.
class ConnectScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::ServiceContainer* services READ services WRITE setServices NOTIFY servicesChanged)
    // The kill switch blocks internet and no tunnel carries traffic.
    Q_PROPERTY(bool internetBlocked READ internetBlocked NOTIFY internetBlockedChanged)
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
        KillSwitchGuard* killSwitchGuard = nullptr;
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

    bool internetBlocked() const;
    // The user gives up on the connection the block waits for: it goes, and the block with it.
    Q_INVOKABLE void releaseBlock();
    QCoro::Task<> runReleaseBlock();

signals:
    void servicesChanged();
    void internetBlockedChanged();
    void snackBarRequested(const QString& message);

private:
    QPointer<ServiceContainer> _services;
    QPointer<ConnectionManager> _manager;
    DeviceIdentityManager* _identity = nullptr;
    QPointer<StringState> _selectedServerId;
    QPointer<StringState> _selectedCountry;
    QPointer<BoolState> _killSwitch;
    QPointer<AppRouter> _router;
    QPointer<KillSwitchGuard> _guard;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
