#pragma once

#include "core/tunnel/vpn_protocol.h"
#include "features/connection/data/connection_profile.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("core/di/service_container.h")

namespace lumora {

class ConnectionManager;
class ConnectionStateModel;
class SelectedProtocolPinNotifier;
class ServiceContainer;

// The protocol selector sheet: the transports the connection offers, the pin switch, and one
// switch of the running connection per opening.
class ProtocolSelectorController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::ServiceContainer* services READ services WRITE setServices NOTIFY changed)
    // One map per offered transport: protocol, label, description, icon, color, recommended, selected.
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(bool pin READ pin WRITE setPin NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // False once the sheet has been closed; a switch that completes then shows nothing.
    Q_PROPERTY(bool shown MEMBER _shown NOTIFY changed)
public:
    // The one table of how each protocol looks: the selector's tiles and the connect screen's badge.
    struct Option {
        VpnProtocol protocol;
        const char* label;
        const char* description;
        const char* icon;
        const char* color;
        bool recommended;
        // The badge's shorter name.
        const char* badgeLabel;
    };
    static const QList<Option>& table();
    // The table's row for a protocol name ("amneziaWg"); WireGuard's for anything unknown.
    static const Option& optionNamed(const QString& name);
    // The table's options whose protocol one of the profiles maps to, in table order.
    static QList<VpnProtocol> offered(const QList<ConnectionProfile>& profiles);
    static QString labelOf(VpnProtocol protocol);
    // "Conectado vía {label}.{hint}{pinned}".
    static QString successText(VpnProtocol protocol, bool pinned);

    explicit ProtocolSelectorController(QObject* parent = nullptr) : QObject(parent) {}

    ServiceContainer* services() const;
    void setServices(ServiceContainer* services);
    // The state holder gives the profiles, the active and the pinned protocol; the manager switches.
    void setDependencies(ConnectionManager* manager, ConnectionStateModel* state, SelectedProtocolPinNotifier* pinDefault);

    QVariantList options() const;
    bool pin() const { return _pin; }
    void setPin(bool pin);
    bool busy() const { return _busy; }

    Q_INVOKABLE void select(const QString& protocolName);
    QCoro::Task<> onSelect(VpnProtocol protocol);

signals:
    void changed();
    void closeRequested();
    void snackBarRequested(const QString& message, bool isError);

private:
    QPointer<ServiceContainer> _services;
    QPointer<ConnectionManager> _manager;
    QPointer<ConnectionStateModel> _state;
    QPointer<SelectedProtocolPinNotifier> _pinDefault;
    bool _pin = false;
    bool _busy = false;
    bool _shown = true;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
