#pragma once

#include "core/platform/amneziawg_obfuscation.h"
#include "core/platform/linux/full_tunnel_routes.h"
#include "core/platform/linux/run_directory.h"
#include "core/platform/linux/system_dns.h"
#include "core/platform/linux/tunnel_record.h"
#include "core/platform/linux/wireguard_settings.h"
#include "core/platform/process_runner.h"
#include "core/utils/clock.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QProcess>

#include <memory>
#include <optional>

namespace lumora {

class AmneziaWgRelay;

// Brings one WireGuard tunnel up and down on Linux, as root, without wg-quick or a shell: the
// kernel's WireGuard where it exists, wireguard-go otherwise; keys and peer with `wg`, addresses,
// routes and policy rules with `ip` (FullTunnelRoutes), DNS through SystemDns, the tunnel's
// addresses kept off the LAN's ARP with nft. Every change is recorded before it is made, and
// teardown undoes exactly the record, in reverse. With obfuscation values, the interface talks to
// an AmneziaWG relay of this process on loopback, and the relay to the server. Shared by the root
// service and by a root process that runs its tunnel itself.
class LinuxWireGuardTunnel final : public QObject {
    Q_OBJECT
public:
    // The names match the app's WireGuard stages.
    enum class Stage { disconnected, connecting, connected, disconnecting, noConnection, denied };
    Q_ENUM(Stage)

    struct Transfer {
        qint64 received = 0;
        qint64 sent = 0;
    };

    // The server peer's counters and its last handshake (seconds since the epoch, 0 for none).
    struct PeerTraffic {
        qint64 received = 0;
        qint64 sent = 0;
        qint64 latestHandshake = 0;
    };

    struct Options {
        // Ours alone: users' own tunnels are usually "wg0".
        QString interfaceName = QStringLiteral("lumora0");
        QString runDirectory = QStringLiteral("/run/lumoravpn");
        SystemDns::Paths dns;
    };

    // Firewall mark and routing table of a full tunnel.
    static constexpr int routingTable = FullTunnelRoutes::table;

    LinuxWireGuardTunnel(Clock& clock, ProcessRunner& runner, Options options);
    ~LinuxWireGuardTunnel() override;

    bool isObfuscated() const { return _relay != nullptr; }

    // Why this process cannot bring tunnels up, or "" when it can.
    static QString missingFacility();
    static QString stageName(Stage stage);

    // Starts bringing the tunnel up (replacing one that runs); the outcome arrives as stages.
    // `allowLocalNetwork`: the directly connected private subnets pass a full tunnel by.
    // `obfuscation`: checked values that are not all defaults.
    QCoro::Task<> start(WireGuardSettings settings, bool allowLocalNetwork = false,
                        std::optional<AmneziaWgObfuscation> obfuscation = std::nullopt);
    // Tears down whatever is up or half up; completes once the machine is as it was.
    QCoro::Task<> stop();
    // Undoes what a previous process recorded and did not undo (it died mid-tunnel).
    QCoro::Task<> removeLeftovers();
    QCoro::Task<std::optional<Transfer>> transfer();
    // The server peer as `wg` shows it; none unless the tunnel is connected.
    QCoro::Task<std::optional<PeerTraffic>> peerTraffic();
    // Sets the peer's endpoint again (a name is resolved anew), after the machine's path changed;
    // false unless the tunnel is connected and `wg` took it.
    QCoro::Task<bool> refreshEndpoint();

    Stage stage() const { return _stage; }
    QString reason() const { return _reason; }
    const QString& interfaceName() const { return _options.interfaceName; }

signals:
    void stageChanged(lumora::LinuxWireGuardTunnel::Stage stage, const QString& reason);
    void bringUpEnded();

private:
    QString program(const QString& name) const;
    QCoro::Task<ProcessOutput> command(QString program, QStringList arguments);
    QCoro::Task<std::optional<QString>> ip(QStringList arguments);
    Result<void> persist(const TunnelRecord& record);
    QString recordName() const;

    QCoro::Task<> bringUp(CancelToken cancel, WireGuardSettings settings, bool allowLocalNetwork,
                          std::optional<AmneziaWgObfuscation> obfuscation);
    QCoro::Task<std::optional<QString>> createLink();
    QCoro::Task<std::optional<QString>> openRelay(WireGuardSettings settings, AmneziaWgObfuscation obfuscation);
    QCoro::Task<std::optional<QString>> configurePeer(const WireGuardSettings& settings, bool ipv6);
    QCoro::Task<std::optional<QString>> guardArp(const WireGuardSettings& settings);
    QCoro::Task<std::optional<QString>> nft(QString transaction);
    QCoro::Task<std::optional<QString>> routeFully(int family, const WireGuardSettings& settings,
                                                   bool allowLocalNetwork);
    QCoro::Task<> teardown();
    QCoro::Task<> endUserspace();
    QCoro::Task<> poll(CancelToken cancel);
    void schedulePoll(CancelToken cancel, milliseconds delay);
    void setStage(Stage stage, QString reason = {});

    Clock& _clock;
    ProcessRunner& _runner;
    Options _options;
    RunDirectory _run;
    SystemDns _dns;
    TunnelRecord _record;
    bool _recorded = false;
    // The peer of the tunnel that is up.
    std::optional<WireGuardSettings> _settings;
    QPointer<QProcess> _userspace;
    std::unique_ptr<AmneziaWgRelay> _relay;
    quint16 _relayPort = 0;
    bool _bringingUp = false;
    bool _handshake = false;
    int _polls = 0;
    Stage _stage = Stage::disconnected;
    QString _reason;
    ScopedTimer _pollTimer;
    // The bring-up and the link polls; stop() and a new start() cancel them.
    TaskScope _work;
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::LinuxWireGuardTunnel::Stage)
