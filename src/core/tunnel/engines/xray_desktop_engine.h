#pragma once

#include "core/platform/process_runner.h"
#include "core/tunnel/desktop/system_proxy.h"
#include "core/tunnel/desktop/xray_binary_resolver.h"
#include "core/tunnel/tunnel_engine.h"
#include "core/utils/clock.h"
#include "core/utils/task_scope.h"

#include <QDateTime>
#include <QProcess>

#include <memory>
#include <optional>

namespace lumora {

// The websocket transport on desktop: runs an Xray-compatible core as a child process with a
// local SOCKS proxy and points the system proxy at it.
class XrayDesktopEngine final : public TunnelEngine {
    Q_OBJECT
public:
    static constexpr quint16 socksPort = 10808;
    static constexpr int httpPort = 10809;
    static constexpr int apiPort = 10810;

    XrayDesktopEngine(Clock& clock, ProcessRunner& runner, XrayBinaryResolver& resolver, SystemProxy& proxy,
                      QObject* parent = nullptr);
    ~XrayDesktopEngine() override;

    QCoro::Task<Result<void>> setProtocol(VpnProtocol protocol) override;
    QCoro::Task<Result<void>> connect(TunnelConfig config) override;
    QCoro::Task<> disconnect() override;
    void dispose() override;
    // Ends a core an earlier run of ours left running, removes its folder and puts the system
    // proxy back. A connect waits for it first.
    QCoro::Task<> recover() override;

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
    };

    QCoro::Task<std::optional<QString>> testConfig(XrayBinary binary, QString file);
    QCoro::Task<bool> waitForPort(quint64 generation);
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
    TunnelStatus _status = TunnelStatus::disconnected;
    // Bumped by every connect, disconnect and dispose: a connect whose generation is gone was
    // abandoned and undoes what it made itself.
    quint64 _generation = 0;
    std::shared_ptr<Attempt> _attempt;
    std::optional<XrayBinary> _binary;
    std::optional<QDateTime> _connectedSince;
    ScopedTimer _statsTimer;
    bool _proxyApplied = false;
    enum class Recovery { pending, running, done };
    Recovery _recovery = Recovery::pending;
    // Work started without waiting; it ends with this engine.
    TaskScope _tasks;
};

} // namespace lumora
