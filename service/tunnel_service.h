#pragma once

#include "authority.h"
#include "core/platform/kill_switch.h"
#include "core/platform/linux/linux_vless_tunnel.h"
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
// started it; when its owner leaves the bus, it is torn down. The kill switch's block belongs to
// the uid that put it in place and outlives that caller on purpose: only that uid (or root)
// lifts it.
class TunnelService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.lumoravpn.Tunnel1")
    Q_CLASSINFO("D-Bus Introspection",
                "<interface name=\"com.lumoravpn.Tunnel1\">"
                "<method name=\"Start\"><arg name=\"endpoint\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"config\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"allowLocalNetwork\" type=\"b\" direction=\"in\"/></method>"
                "<method name=\"StartObfuscated\"><arg name=\"endpoint\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"config\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"allowLocalNetwork\" type=\"b\" direction=\"in\"/>"
                "<arg name=\"obfuscation\" type=\"au\" direction=\"in\"/></method>"
                "<method name=\"StartVless\"><arg name=\"server\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"port\" type=\"u\" direction=\"in\"/><arg name=\"id\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"sni\" type=\"s\" direction=\"in\"/><arg name=\"host\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"path\" type=\"s\" direction=\"in\"/><arg name=\"fingerprint\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"dns\" type=\"s\" direction=\"in\"/><arg name=\"core\" type=\"s\" direction=\"out\"/>"
                "<arg name=\"dialect\" type=\"s\" direction=\"out\"/></method>"
                "<method name=\"Stop\"/>"
                "<method name=\"Status\"><arg name=\"stage\" type=\"s\" direction=\"out\"/>"
                "<arg name=\"reason\" type=\"s\" direction=\"out\"/></method>"
                "<method name=\"Transfer\"><arg name=\"received\" type=\"t\" direction=\"out\"/>"
                "<arg name=\"sent\" type=\"t\" direction=\"out\"/></method>"
                "<method name=\"PeerTraffic\"><arg name=\"received\" type=\"t\" direction=\"out\"/>"
                "<arg name=\"sent\" type=\"t\" direction=\"out\"/>"
                "<arg name=\"latestHandshake\" type=\"x\" direction=\"out\"/></method>"
                "<method name=\"RefreshEndpoint\"/>"
                "<method name=\"Block\"><arg name=\"endpoints\" type=\"as\" direction=\"in\"/>"
                "<arg name=\"allowLocalNetwork\" type=\"b\" direction=\"in\"/></method>"
                "<method name=\"Release\"/>"
                "<method name=\"Blocking\"><arg name=\"blocking\" type=\"b\" direction=\"out\"/></method>"
                "<signal name=\"VlessEnded\"><arg name=\"reason\" type=\"s\"/></signal>"
                "<signal name=\"StageChanged\"><arg name=\"stage\" type=\"s\"/><arg name=\"reason\" type=\"s\"/></signal>"
                "</interface>")
public:
    static constexpr const char* serviceName = "com.lumoravpn.Tunnel1";
    static constexpr const char* objectPath = "/com/lumoravpn/Tunnel1";
    static constexpr const char* interfaceName = "com.lumoravpn.Tunnel1";

    TunnelService(QDBusConnection bus, LinuxWireGuardTunnel& tunnel, LinuxVlessTunnel& vless, KillSwitch& killSwitch,
                  Authority& authority);

    // Puts the object and then the name on the bus; false when the name is taken or refused.
    bool publish();
    // Tears the tunnel down before the service ends.
    QCoro::Task<> shutDown();

public slots:
    void Start(const QString& endpoint, const QString& config,
               bool allowLocalNetwork);
    // The same through an AmneziaWG relay: jc, jmin, jmax, s1, s2, h1, h2, h3, h4.
    void StartObfuscated(const QString& endpoint, const QString& config, bool allowLocalNetwork,
                         const QList<uint>& obfuscation);
    void StartVless(const QString& server, uint port, const QString& id, const QString& sni, const QString& host,
                    const QString& path, const QString& fingerprint, const QString& dns);
    void Stop();
    void Status();
    void Transfer();
    void PeerTraffic();
    void RefreshEndpoint();
    void Block(const QStringList& endpoints, bool allowLocalNetwork);
    void Release();
    void Blocking();

private:
    struct Owner {
        QString busName;
        uint uid = 0;
    };

    QCoro::Task<> start(QDBusMessage call, QString endpoint, QString config,
                        bool allowLocalNetwork, std::optional<QList<uint>> obfuscation = std::nullopt);
    struct VlessFields {
        QString server;
        uint port = 0;
        QString id, sni, host, path, fingerprint, dns;
    };
    QCoro::Task<> startVless(QDBusMessage call, VlessFields fields);
    QCoro::Task<> stopAll();
    void onVlessEnded(const QString& reason);
    QCoro::Task<> stop(QDBusMessage call);
    QCoro::Task<> status(QDBusMessage call);
    QCoro::Task<> transfer(QDBusMessage call);
    QCoro::Task<> peerTraffic(QDBusMessage call);
    QCoro::Task<> refreshEndpoint(QDBusMessage call);
    QCoro::Task<> block(QDBusMessage call, QStringList endpoints, bool allowLocalNetwork);
    QCoro::Task<> release(QDBusMessage call);
    QCoro::Task<> blocking(QDBusMessage call);
    bool mayRelease(uint uid) const { return !_blockOwner || uid == 0 || uid == *_blockOwner; }
    QCoro::Task<std::optional<uint>> callerUid(const QDBusMessage& call);
    QCoro::Task<bool> stillOnBus(QString busName);
    bool mayControl(uint uid) const;
    // Whether the caller may control the tunnel; when not, the refusal is sent.
    QCoro::Task<bool> callerControls(QDBusMessage call);
    struct Refusal {
        const char* error;
        QString text;
    };
    // The caller's uid once the bus knows it, `mayAct` allows it, polkit authorises it and
    // `mayAct` still allows it after that wait; otherwise the refusal is sent and nothing returned.
    QCoro::Task<std::optional<uint>> authorizedCaller(QDBusMessage call, bool (TunnelService::*mayAct)(uint) const,
                                                      Refusal taken, QString notAuthorizedText);
    void refuse(const QDBusMessage& call, const char* error, const QString& text);
    void onStage(LinuxWireGuardTunnel::Stage stage, const QString& reason);
    void onOwnerGone();

    QDBusConnection _bus;
    LinuxWireGuardTunnel& _tunnel;
    LinuxVlessTunnel& _vless;
    KillSwitch& _killSwitch;
    Authority& _authority;
    std::optional<Owner> _owner;
    std::optional<uint> _blockOwner;
    QDBusServiceWatcher _ownerWatcher;
};

} // namespace lumora
