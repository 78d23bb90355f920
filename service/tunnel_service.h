#pragma once

#include "authority.h"
#include "core/platform/linux/linux_wireguard_tunnel.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>

#include <optional>

namespace lumora {

// The tunnel on the system bus: a thin adapter that checks every call (configuration again,
// caller's uid, polkit) and hands it to the Linux tunnel. The tunnel belongs to the uid that
// started it; when its owner leaves the bus, it is torn down.
class TunnelService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.lumoravpn.Tunnel1")
    Q_CLASSINFO("D-Bus Introspection",
                "<interface name=\"com.lumoravpn.Tunnel1\">"
                "<method name=\"Start\"><arg name=\"endpoint\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"config\" type=\"s\" direction=\"in\"/></method>"
                "<method name=\"Stop\"/>"
                "<method name=\"Status\"><arg name=\"stage\" type=\"s\" direction=\"out\"/>"
                "<arg name=\"reason\" type=\"s\" direction=\"out\"/></method>"
                "<method name=\"Transfer\"><arg name=\"received\" type=\"t\" direction=\"out\"/>"
                "<arg name=\"sent\" type=\"t\" direction=\"out\"/></method>"
                "<signal name=\"StageChanged\"><arg name=\"stage\" type=\"s\"/><arg name=\"reason\" type=\"s\"/></signal>"
                "</interface>")
public:
    static constexpr const char* serviceName = "com.lumoravpn.Tunnel1";
    static constexpr const char* objectPath = "/com/lumoravpn/Tunnel1";
    static constexpr const char* interfaceName = "com.lumoravpn.Tunnel1";

    TunnelService(QDBusConnection bus, LinuxWireGuardTunnel& tunnel, Authority& authority);

    // Puts the object and then the name on the bus; false when the name is taken or refused.
    bool publish();
    // Tears the tunnel down before the service ends.
    QCoro::Task<> shutDown();

public slots:
    void Start(const QString& endpoint, const QString& config);
    void Stop();
    void Status();
    void Transfer();

private:
    struct Owner {
        QString busName;
        uint uid = 0;
    };

    QCoro::Task<> start(QDBusMessage call, QString endpoint, QString config);
    QCoro::Task<> stop(QDBusMessage call);
    QCoro::Task<> status(QDBusMessage call);
    QCoro::Task<> transfer(QDBusMessage call);
    QCoro::Task<std::optional<uint>> callerUid(const QDBusMessage& call);
    QCoro::Task<bool> stillOnBus(QString busName);
    bool mayControl(uint uid) const;
    void refuse(const QDBusMessage& call, const char* error, const QString& text);
    void onStage(LinuxWireGuardTunnel::Stage stage, const QString& reason);
    void onOwnerGone();

    QDBusConnection _bus;
    LinuxWireGuardTunnel& _tunnel;
    Authority& _authority;
    std::optional<Owner> _owner;
    QDBusServiceWatcher _ownerWatcher;
};

} // namespace lumora
