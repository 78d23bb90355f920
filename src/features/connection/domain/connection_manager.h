#pragma once

#include "core/platform/kill_switch_policy.h"
#include "core/utils/cancel_token.h"
#include "core/utils/clock.h"
#include "features/connection/data/multi_profile_connect_response.h"
#include "features/connection/domain/connection_state.h"
#include "features/connection/domain/traffic_monitor.h"
#include "features/connection/domain/transport_health_status.h"

#include <QObject>

#include <functional>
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
struct ConnectionConfig;

// The single owner of the connection: asks the backend, lets a negotiator bring a tunnel up,
// watches the tunnel, the network, the server's health and the backend, and publishes every
// change as one ConnectionState on `stateChanged`.
//
// One connection operation (connect, reconnect, transport or protocol switch, applying an
// upgrade) runs at a time. A disconnect or a newer connect cancels the running one, which then
// starts no further engine, takes down what it brought up and changes no state. Only the engine
// that carries the connection speaks for it; engines under trial report to their attempt.
class ConnectionManager final : public QObject {
    Q_OBJECT
public:
    static constexpr milliseconds statusPollInterval{30'000};
    static constexpr milliseconds killSwitchRetryDelay{5'000};
    // How long a disconnect gives the backend, after the local teardown.
    static constexpr milliseconds backendDisconnectLimit{5'000};
    // How long a new operation waits for cancelled ones to wind down.
    static constexpr milliseconds settleLimit{15'000};
    // How long a tunnel stays degraded (up, nothing crossing) before it is reconnected.
    static constexpr milliseconds signalRecoveryDelay{10'000};

    ConnectionManager(AuthRepository& auth, ConnectionRepository& repository, TunnelEngineResolver& resolver,
                      TransportHealthMonitor& healthMonitor, SecureKeyStorage& keys,
                      MultiTransportNegotiator& multiNegotiator, ConnectionNegotiator& negotiator,
                      Connectivity& connectivity, Clock& clock, QObject* parent = nullptr);
    ~ConnectionManager() override;

    QCoro::Task<Result<void>> connect(QString deviceId, bool killSwitch, QString publicKey,
                                      std::optional<QString> preferredCountry = std::nullopt,
                                      std::optional<QString> preferredServerId = std::nullopt);
    // Local teardown first; the backend is told afterwards, within backendDisconnectLimit.
    QCoro::Task<> disconnect();
    QCoro::Task<Result<void>> switchToProtocol(VpnProtocol protocol, bool pin);

    const ConnectionState& currentState() const { return _state; }
    const std::optional<ConnectionProfile>& activeProfile() const { return _activeProfile; }

    // Written by the settings' kill-switch toggle as the user changes it.
    bool killSwitchEnabled() const { return _killSwitchEnabled; }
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
    // The last running operation has ended (for operations waiting their turn).
    void operationsSettled();

private:
    class Running;

    void initListeners();
    void updateState(ConnectionState state);
    void update(ConnectionState::Patch patch) { updateState(_state.copyWith(std::move(patch))); }

    // Cancels the running operation and hands out the token of the next one.
    CancelToken beginOperation();
    // Stops the retry timer, health checks and upgrade loop.
    void stopRecovery();
    // Waits, at most settleLimit, until no cancelled operation runs any more.
    QCoro::Task<> settle();
    QCoro::Task<Result<void>> connectWithMultiProfile(MultiProfileConnectResponse reply, CancelToken token);
    QCoro::Task<Result<void>> connectWithLegacyConfig(ConnectionConfig config, CancelToken token);
    // The late steps of a cancelled operation: the engine it brought up goes down again.
    QCoro::Task<Result<void>> abandon(TunnelEngine* broughtUp);
    void startStatusPolling();
    QCoro::Task<> checkConnectionStatus();
    QCoro::Task<> forceDisconnect();

    void onTunnelStatusChanged(TunnelEngine* engine, TunnelStatus status);
    void onLiveStatus(TunnelStatus status);
    void onTrialTornDown(TunnelEngine* engine);
    void onStatsUpdated(TunnelEngine* engine, const ByteStats& stats);
    void onNegotiationMessage(const QString& text);
    void onConnectivityChanged(const QStringList& kinds);
    void onHealthStatus(const TransportHealthStatus& health);
    // Watches the traffic of the engine carrying an up connection, and nothing otherwise.
    void followTraffic();
    void onTrafficSignal(TrafficMonitor::Signal signal);
    void startSignalRecovery();

    QCoro::Task<> reconnect();
    void handleReconnectFailure(const AppError& error);
    void scheduleKillSwitchRetry();
    QCoro::Task<> switchTransport();
    QCoro::Task<> onTransportUpgraded(ConnectionProfile profile);
    // False when the operation was cancelled meanwhile; the profile's engine is then taken down.
    QCoro::Task<bool> applyProfile(ConnectionProfile profile, bool restartUpgradeLoop, CancelToken token);
    void startHealthMonitor(const ConnectionProfile& profile);
    void startUpgradeLoop(const ConnectionProfile& active);
    QCoro::Task<QString> privateKey();
    QCoro::Task<> passGate(QList<KillSwitchEndpoint> servers);

    AuthRepository& _auth;
    ConnectionRepository& _repository;
    TunnelEngineResolver& _resolver;
    TransportHealthMonitor& _healthMonitor;
    SecureKeyStorage& _keys;
    MultiTransportNegotiator& _multiNegotiator;
    ConnectionNegotiator& _negotiator;
    Clock& _clock;

    ConnectionState _state;
    std::optional<QString> _deviceId;
    std::optional<TunnelConfig> _lastTunnelConfig;
    std::optional<MultiProfileConnectResponse> _multiProfileResponse;
    std::optional<ConnectionProfile> _activeProfile;
    std::optional<VpnProtocol> _pinnedProtocol;
    bool _killSwitchEnabled = false;
    bool _userDisconnected = false;
    bool _isReconnecting = false;
    bool _autoUpgradeTransport = true;
    // The error a protected hold is retrying after.
    std::optional<AppError> _holdError;
    // The engine carrying the connection; none while nothing is up.
    TunnelEngine* _liveEngine = nullptr;
    // Token of the current operation; cancelled by the next one and by disconnect.
    CancelToken _operation;
    int _running = 0;
    ScopedTimer _statusPollTimer;
    ScopedTimer _killSwitchRetryTimer;
    TrafficMonitor _traffic;
    ScopedTimer _signalRecoveryTimer;
    TransportGate _transportGate;
};

} // namespace lumora
