#pragma once

#include "core/platform/process_runner.h"
#include "core/tunnel/desktop/system_proxy.h"
#include "core/tunnel/desktop/system_wide_core.h"
#include "core/tunnel/desktop/xray_binary_resolver.h"
#include "core/tunnel/tunnel_engine.h"
#include "core/utils/clock.h"
#include "core/utils/task_scope.h"

#include <QDateTime>
#include <QProcess>

#include <memory>
#include <optional>

namespace lumora {

// The websocket transport on desktop. Where the system can run the core for every program (the
// tunnel service), the machine's traffic goes into that core; otherwise the engine runs its own
// core as a child process with a local SOCKS proxy, and only programs that follow the desktop's
// proxy setting, which it points there, are carried. Either way "connected" comes only after
// traffic crossed the core to the server and back.
class XrayDesktopEngine final : public TunnelEngine {
    Q_OBJECT
public:
    static constexpr quint16 socksPort = 10808;
    static constexpr int httpPort = 10809;
    static constexpr int apiPort = 10810;

    XrayDesktopEngine(Clock& clock, ProcessRunner& runner, XrayBinaryResolver& resolver, SystemProxy& proxy,
                      SystemWideCore* systemWide = nullptr, QObject* parent = nullptr);
    ~XrayDesktopEngine() override;

    QCoro::Task<Result<void>> setProtocol(VpnProtocol protocol) override;
    QCoro::Task<Result<void>> connect(TunnelConfig config) override;
    QCoro::Task<> disconnect() override;
    void dispose() override;
    // Ends a core an earlier run of ours left running, removes its folder and puts the system
    // proxy back. A connect waits for it first.
    QCoro::Task<> recover() override;
    TunnelReach reach() const override { return _systemWideUp ? TunnelReach::everything : TunnelReach::systemProxyOnly; }
    bool showsTraffic() const override { return true; }
    // The core's downlink total as its last statistics sample counted it (no query of its own).
    QCoro::Task<std::optional<TrafficReading>> readTraffic() override;
    // One round trip through the core to the server and back.
    QCoro::Task<bool> probeTraffic() override;

    TunnelStatus status() const { return _status; }
    // The folder of the running attempt's configuration, if any.
    QString configDir() const;

    // Sums of the counters whose names end in "downlink" and "uplink", from either core's reply.
    static std::pair<qint64, qint64> parseStats(const QByteArray& output, XrayBinary::Dialect dialect);

signals:
    void recoveryEnded();

private:
    // What one connect created; a later disconnect or connect cleans it up.
    struct Attempt {
        std::unique_ptr<QProcess> process;
        QString dir;
        QString file;
        // The tail of what the core printed.
        QByteArray log;
    };

    QCoro::Task<std::optional<QString>> testConfig(XrayBinary binary, QString file);
    QCoro::Task<bool> waitForPort(quint64 generation);
    QCoro::Task<Result<void>> connectSystemWide(quint64 generation, TunnelConfig config, XrayBinary core);
    void onSystemWideEnded(const QString& reason);
    QCoro::Task<std::optional<AppError>> crossTheCore(quint64 generation, TunnelConfig config,
                                                      std::shared_ptr<Attempt> attempt);
    QCoro::Task<> endLeftoverCore(QString dir);
    QCoro::Task<> cleanup();
    QCoro::Task<> stopAttempt(std::shared_ptr<Attempt> attempt);
    QCoro::Task<> onProcessEnded(std::shared_ptr<Attempt> attempt);
    void setStatus(TunnelStatus status);
    void startStatsPolling();
    void stopStatsPolling();
    QCoro::Task<std::pair<qint64, qint64>> queryStats();
    QCoro::Task<> emitSample();

    Clock& _clock;
    ProcessRunner& _runner;
    XrayBinaryResolver& _resolver;
    SystemProxy& _proxy;
    SystemWideCore* _systemWide;
    // The system's core carries this engine's connection.
    bool _systemWideUp = false;
    TunnelStatus _status = TunnelStatus::disconnected;
    // Bumped by every connect, disconnect and dispose: a connect whose generation is gone was
    // abandoned and undoes what it made itself.
    quint64 _generation = 0;
    std::shared_ptr<Attempt> _attempt;
    std::optional<XrayBinary> _binary;
    std::optional<QDateTime> _connectedSince;
    ScopedTimer _statsTimer;
    // The last sample's downlink total, and where a probe of the running connection goes.
    qint64 _downlink = 0;
    std::optional<TunnelConfig> _probed;
    bool _proxyApplied = false;
    enum class Recovery { pending, running, done };
    Recovery _recovery = Recovery::pending;
    // Work started without waiting; it ends with this engine.
    TaskScope _tasks;
};

} // namespace lumora
