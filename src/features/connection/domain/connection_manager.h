#pragma once

#include "core/utils/clock.h"
#include "features/connection/data/multi_profile_connect_response.h"
#include "features/connection/domain/connection_state.h"
#include "features/connection/domain/transport_health_status.h"

#include <QObject>

#include <optional>

namespace lumora {

class AuthRepository;
class Connectivity;
class ConnectionNegotiator;
class ConnectionRepository;
class MultiTransportNegotiator;
class SecureKeyStorage;
class TransportHealthMonitor;
class TunnelEngineResolver;
struct ConnectionConfig;

// The single owner of the connection: asks the backend, lets a negotiator bring a tunnel up,
// watches the tunnel, the network, the server's health and the backend, and publishes every
// change as one ConnectionState on `stateChanged`.
class ConnectionManager final : public QObject {
    Q_OBJECT
public:
    static constexpr milliseconds statusPollInterval{30'000};
    static constexpr milliseconds killSwitchRetryDelay{5'000};

    ConnectionManager(AuthRepository& auth, ConnectionRepository& repository, TunnelEngineResolver& resolver,
                      TransportHealthMonitor& healthMonitor, SecureKeyStorage& keys,
                      MultiTransportNegotiator& multiNegotiator, ConnectionNegotiator& negotiator,
                      Connectivity& connectivity, Clock& clock, QObject* parent = nullptr);
    ~ConnectionManager() override;

    QCoro::Task<Result<void>> connect(QString deviceId, bool killSwitch, QString publicKey,
                                      std::optional<QString> preferredCountry = std::nullopt,
                                      std::optional<QString> preferredServerId = std::nullopt);
    QCoro::Task<> disconnect();
    QCoro::Task<Result<void>> switchToProtocol(VpnProtocol protocol, bool pin);

    const ConnectionState& currentState() const { return _state; }
    const std::optional<ConnectionProfile>& activeProfile() const { return _activeProfile; }

    // Written by the settings' kill-switch toggle as the user changes it.
    bool killSwitchEnabled() const { return _killSwitchEnabled; }
    void setKillSwitchEnabled(bool enabled) { _killSwitchEnabled = enabled; }

    // Whether the upgrade loop may run; the settings' switch governs it.
    void setAutoUpgradeTransport(bool enabled);

signals:
    // Every new state, in order.
    void stateChanged(const lumora::ConnectionState& state);

private:
    void initListeners();
    void updateState(ConnectionState state);
    void update(ConnectionState::Patch patch) { updateState(_state.copyWith(std::move(patch))); }

    QCoro::Task<Result<void>> connectWithMultiProfile(MultiProfileConnectResponse reply, quint64 attempt);
    QCoro::Task<Result<void>> connectWithLegacyConfig(ConnectionConfig config, quint64 attempt);
    // A connect overtaken by a disconnect (or a newer connect) drops its late steps.
    bool overtaken(quint64 attempt) const { return attempt != _attempt; }
    QCoro::Task<Result<void>> abandon(quint64 attempt, bool tunnelMayBeUp);
    void startStatusPolling();
    QCoro::Task<> checkConnectionStatus();
    QCoro::Task<> forceDisconnect();

    void onTunnelStatusChanged(TunnelStatus status);
    void onNegotiationMessage(const QString& text);
    void onConnectivityChanged(const QStringList& kinds);
    void onHealthStatus(const TransportHealthStatus& health);

    QCoro::Task<> reconnect();
    void handleReconnectFailure(const AppError& error);
    void scheduleKillSwitchRetry();
    QCoro::Task<> switchTransport();
    QCoro::Task<> onTransportUpgraded(ConnectionProfile profile);
    QCoro::Task<> applyProfile(ConnectionProfile profile, bool restartUpgradeLoop = true);
    void startHealthMonitor(const ConnectionProfile& profile);
    void startUpgradeLoop(const ConnectionProfile& active);
    QCoro::Task<QString> privateKey();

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
    // Bumped by every connect and disconnect.
    quint64 _attempt = 0;
    ScopedTimer _statusPollTimer;
    ScopedTimer _killSwitchRetryTimer;
};

} // namespace lumora
