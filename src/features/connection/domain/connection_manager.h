#pragma once

#include "core/platform/kill_switch_policy.h"
#include "core/utils/clock.h"
#include "core/utils/task_scope.h"
#include "features/connection/domain/connection_operation.h"
#include "features/connection/domain/connection_state.h"
#include "features/connection/domain/connection_strategy.h"
#include "features/connection/domain/connection_transitions.h"
#include "features/connection/domain/recovery_policy.h"
#include "features/connection/domain/traffic_monitor.h"
#include "features/connection/domain/transport_health_status.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace lumora {

class AuthRepository;
class Connectivity;
class ConnectionNegotiator;
class ConnectionRepository;
class MultiTransportNegotiator;
class SecureKeyStorage;
class TransportHealthMonitor;
class TunnelEngine;
class TunnelEngineResolver;

// The single owner of the connection: asks the backend, lets a strategy bring a tunnel up,
// watches the tunnel, the network, the server's health and the backend, and publishes every
// change as one ConnectionState on `stateChanged`.
//
// Its phases follow one table (nextTransition): each request, engine event, health report or
// timer is an event; the table gives the next phase and the effects, which start at most one
// operation (connect, reconnect, switch, upgrade) at a time. A disconnect or a newer connect
// cancels the running one, which then changes nothing more. Only the engine that carries the
// connection speaks for it; engines under trial report to their attempt.
class ConnectionManager final : public QObject {
    Q_OBJECT
public:
    static constexpr milliseconds statusPollInterval{30'000};
    static constexpr milliseconds killSwitchRetryDelay = RecoveryPolicy::retryDelay;
    // How long a disconnect gives the backend, after the local teardown.
    static constexpr milliseconds backendDisconnectLimit{5'000};
    // How long a new operation waits for the transports of cancelled ones to go down.
    static constexpr milliseconds settleLimit{15'000};
    // How long a tunnel stays degraded (up, nothing crossing) before it is reconnected.
    static constexpr milliseconds signalRecoveryDelay{10'000};

    ConnectionManager(AuthRepository& auth, ConnectionRepository& repository, TunnelEngineResolver& resolver,
                      TransportHealthMonitor& healthMonitor, SecureKeyStorage& keys,
                      MultiTransportNegotiator& multiNegotiator, ConnectionNegotiator& negotiator,
                      Connectivity& connectivity, Clock& clock, QObject* parent = nullptr);
    // The health monitor and the negotiators must outlive it.
    ~ConnectionManager() override;

    QCoro::Task<Result<void>> connect(QString deviceId, bool killSwitch, QString publicKey,
                                      std::optional<QString> preferredCountry = std::nullopt,
                                      std::optional<QString> preferredServerId = std::nullopt);
    // Local teardown first; the backend is told afterwards, within backendDisconnectLimit.
    QCoro::Task<> disconnect();
    QCoro::Task<Result<void>> switchToProtocol(VpnProtocol protocol, bool pin);

    const ConnectionState& currentState() const { return _state; }
    ConnectionPhase phase() const { return _phase; }
    const std::optional<ConnectionProfile>& activeProfile() const { return _activeProfile; }

    // Written by the settings' kill-switch toggle as the user changes it.
    bool killSwitchEnabled() const { return _recovery.holds(); }
    // Turned off during a protected hold, the hold ends as `failed` with the last error.
    void setKillSwitchEnabled(bool enabled);

    // Awaited with the servers of every transport a connection is about to try (a name or an
    // address each), before any is tried: the kill switch lets them through first.
    using TransportGate = std::function<QCoro::Task<>(QList<KillSwitchEndpoint>)>;
    void setTransportGate(TransportGate gate) { _transportGate = std::move(gate); }

    // Whether the upgrade loop may run; the settings' switch governs it.
    void setAutoUpgradeTransport(bool enabled);

    // The machine woke up: whether traffic still crosses is checked at once.
    void checkTunnelNow();
    // The default route or an address changed: the tunnel's server is set again and checked.
    void onNetworkPathChanged();

signals:
    // Every new state, in order.
    void stateChanged(const lumora::ConnectionState& state);

private:
    struct Winding;
    using Up = ConnectionStrategy::Up;

    void updateState(ConnectionState state);
    void update(ConnectionState::Patch patch) { updateState(_state.copyWith(std::move(patch))); }

    // Runs `event` through the table: the new phase, what it shows (with `patch`), its effects.
    // `cause`: the error a failure is shown with, or the hold retries against.
    Transition dispatch(ConnectionEvent event, ConnectionState::Patch patch = {},
                        std::optional<AppError> cause = std::nullopt);
    TransitionContext context() const;
    void run(Effect effect, const std::optional<AppError>& cause);
    std::shared_ptr<ConnectionOperation> beginOperation();
    void cancelOperation();

    // The operations.
    QCoro::Task<Result<void>> runConnect(std::shared_ptr<ConnectionOperation> op, bool earlierWork, QString deviceId,
                                         QString publicKey, std::optional<QString> preferredCountry,
                                         std::optional<QString> preferredServerId);
    QCoro::Task<> runDisconnect(std::shared_ptr<ConnectionOperation> op);
    QCoro::Task<> runReconnect(std::shared_ptr<ConnectionOperation> op);
    QCoro::Task<> runTransportSwitch(std::shared_ptr<ConnectionOperation> op);
    QCoro::Task<Result<void>> runProtocolSwitch(std::shared_ptr<ConnectionOperation> op, VpnProtocol protocol,
                                                bool pin);
    // The state fields of a transport that came up.
    ConnectionState::Patch shownFor(const Up& up) const;
    // Waits for a strategy's bring-up, counting it until its own end (see settle).
    QCoro::Task<std::optional<Result<Up>>> bringUp(const ConnectionOperation& op, QCoro::Task<Result<Up>> task);
    // The transport that came up becomes the connection's; the one it replaces goes down.
    void takeOver(const Up& up);
    void endOperation(const std::shared_ptr<ConnectionOperation>& op);
    QCoro::Task<bool> passGate(const ConnectionOperation& op, QList<KillSwitchEndpoint> servers);
    // Waits, at most settleLimit, until no cancelled bring-up still runs.
    QCoro::Task<bool> settle(const ConnectionOperation& op);
    QCoro::Task<> tearDown(TunnelEngine* engine);

    void startStatusPolling();
    QCoro::Task<> checkConnectionStatus(CancelToken cancel);
    QCoro::Task<> forceDisconnect(CancelToken cancel);
    void startMonitoring();
    void stopMonitoring();
    void startUpgradeLoop();

    void onTunnelStatusChanged(TunnelEngine* engine, TunnelStatus status);
    void onTrialTornDown(TunnelEngine* engine);
    void onLiveStatus(TunnelStatus status);
    void onStatsUpdated(TunnelEngine* engine, const ByteStats& stats);
    void onNegotiationMessage(const QString& text);
    void onConnectivityChanged(const QStringList& kinds);
    void onHealthStatus(const TransportHealthStatus& health);
    void onUpgradeFound(ConnectionProfile profile);
    // Watches the traffic of the engine carrying a connection that should carry it, nothing else.
    void followTraffic();
    void onTrafficSignal(TrafficMonitor::Signal signal);

    AuthRepository& _auth;
    ConnectionRepository& _repository;
    TunnelEngineResolver& _resolver;
    TransportHealthMonitor& _healthMonitor;
    SecureKeyStorage& _keys;
    MultiTransportNegotiator& _multiNegotiator;
    ConnectionNegotiator& _negotiator;
    Clock& _clock;

    ConnectionState _state;
    ConnectionPhase _phase = ConnectionPhase::idle;
    std::optional<QString> _deviceId;
    // How this connection's transports come up; none while nothing is wanted.
    std::unique_ptr<ConnectionStrategy> _strategy;
    std::optional<ConnectionProfile> _activeProfile;
    std::optional<VpnProtocol> _pinnedProtocol;
    // The engine carrying the connection; none while nothing is up.
    TunnelEngine* _liveEngine = nullptr;
    RecoveryPolicy _recovery;
    bool _autoUpgradeTransport = true;
    std::shared_ptr<ConnectionOperation> _operation;
    // The profile the upgrade loop brought up, while the table decides on it.
    std::optional<ConnectionProfile> _upgrade;
    std::shared_ptr<Winding> _winding;
    ScopedTimer _statusPollTimer;
    TrafficMonitor _traffic;
    ScopedTimer _signalRecoveryTimer;
    TransportGate _transportGate;
    TaskScope _tasks;
};

} // namespace lumora
