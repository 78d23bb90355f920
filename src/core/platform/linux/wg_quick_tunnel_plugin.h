#pragma once

#include "core/platform/process_runner.h"
#include "core/platform/wireguard_tunnel_plugin.h"
#include "core/utils/clock.h"

#include <QStringList>

namespace lumora {

// The WireGuard tunnel service on Linux: wg-quick brings the interface up (through the kernel
// module, or wireguard-go where the kernel has none) and `wg show` tells when the first
// handshake happened.
class WgQuickTunnelPlugin final : public WireGuardTunnelPlugin {
    Q_OBJECT
public:
    struct Options {
        // Put before every command, e.g. to run the tunnel in another network namespace.
        QStringList commandPrefix;
        // Private folder for the configuration file; the user's runtime folder by default.
        QString runtimeDir;
    };

    WgQuickTunnelPlugin(Clock& clock, ProcessRunner& runner, Options options);
    ~WgQuickTunnelPlugin() override;

    QCoro::Task<> initialize(QString interfaceName) override;
    QCoro::Task<> startTunnel(QString serverAddress, QString configText, QString providerBundleId) override;
    QCoro::Task<> stopTunnel() override;
    QCoro::Task<std::optional<WireGuardTransfer>> transfer() override;
    // An interface whose configuration an earlier run of ours left behind (it crashed) goes down.
    QCoro::Task<> recover(QString interfaceName) override;

    static constexpr milliseconds bringUpLimit{45'000};
    // How long a stop waits for a bring-up still running before it goes on without it.
    static constexpr milliseconds stopWaitLimit{10'000};

    QString configPath() const;

signals:
    void bringUpEnded();

private:
    QCoro::Task<ProcessOutput> command(QString program, QStringList arguments,
                                       milliseconds limit = ProcessRunner::defaultLimit);
    QCoro::Task<QString> adaptForHost(QString text);
    QCoro::Task<> bringUp(quint64 generation);
    QCoro::Task<> poll(quint64 generation);
    void schedulePoll(quint64 generation, milliseconds delay);
    void removeConfig();
    QString ownerPath() const;

    Clock& _clock;
    ProcessRunner& _runner;
    Options _options;
    QString _interface;
    quint64 _generation = 0;
    bool _up = false;
    bool _bringingUp = false;
    // A stop stopped waiting for the bring-up: what it brings up it takes down itself.
    bool _bringUpAbandoned = false;
    bool _handshake = false;
    int _pollsBeforeHandshake = 0;
    ScopedTimer _pollTimer;
};

} // namespace lumora
