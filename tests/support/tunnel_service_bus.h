#pragma once

#include "core/tunnel/tunnel_config.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace lumora::test {

class WireGuardLab;

// A private system bus that applies the tunnel service's own D-Bus policy, the service running as
// root in the lab's client namespace, and the app's side of it (tunnel_client_probe) run there as
// an ordinary user. Everything it started is stopped by PID when it goes.
class TunnelServiceBus {
public:
    static constexpr uint userUid = 65534;  // nobody
    static constexpr uint otherUid = 1;     // daemon: a second ordinary user the bus knows

    explicit TunnelServiceBus(const WireGuardLab& lab);
    ~TunnelServiceBus();

    // Why this machine cannot run it, or "" when it can.
    static QString missingFacility();

    // `extraPolicy`: more bus configuration files to include (polkit's own policy).
    bool startBus(const QStringList& extraPolicy = {});
    QString address() const { return "unix:path=" + _dir.filePath("bus"); }

    // The real polkitd on this bus, with the service's action and a rule that grants it to
    // `grantedUser` alone (installed in polkit's folders, removed when this goes). False with
    // `why` set when it cannot run here.
    bool startPolkit(const QString& grantedUser, QString* why);
    static QString polkitBusPolicy() { return "/usr/share/dbus-1/system.d/org.freedesktop.PolicyKit1.conf"; }

    // The service with polkit's answer fixed (`authorize`), or, with `program`, that program.
    bool startService(bool authorize, const QString& program = {});
    bool serviceOnBus() const;
    void killService();
    // SIGTERM, as systemd stops it; true when it ended cleanly.
    bool stopService();
    QProcess* service() const { return _service; }

    // The app's side, as `uid`, connecting with `config` (and "Permitir red local" when
    // `localNetwork`).
    QProcess* startClient(const TunnelConfig& config, uint uid = userUid, bool localNetwork = false);
    // The app's VLESS engine over the service (vless_client_probe), as `uid`, with `arguments`.
    QProcess* startVlessClient(const QStringList& arguments, uint uid = userUid);
    // Waits for a line of `process` starting with `prefix`; the line, or empty at the limit.
    static QByteArray waitForLine(QProcess* process, const QByteArray& prefix, int limitMs = 15000);

    // One call to the service with dbus-send as `uid`; its exit code, output and errors.
    int callAs(uint uid, const QString& method, const QStringList& arguments = {}, QByteArray* output = nullptr) const;
    // Sends any member (interface.method) to the service as that uid.
    int sendAs(uint uid, const QString& member, const QStringList& arguments = {}, QByteArray* output = nullptr) const;

private:
    QProcess* launch(const QStringList& command, const QStringList& environment = {});

    const WireGuardLab& _lab;
    QTemporaryDir _dir;
    QProcess* _bus = nullptr;
    QStringList _installed;
    QProcess* _service = nullptr;
    QList<QProcess*> _processes;
};

} // namespace lumora::test
