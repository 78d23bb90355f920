#include "features/connection/domain/connection_manager.h"

#include "core/platform/connectivity.h"
#include "core/platform/secure_key_storage.h"
#include "core/tunnel/tunnel_engine_resolver.h"
#include "core/utils/task.h"
#include "features/auth/domain/auth_repository.h"
#include "features/connection/data/connection_config.h"
#include "features/connection/domain/connection_negotiator.h"
#include "features/connection/domain/connection_repository.h"
#include "features/connection/domain/multi_transport_negotiator.h"
#include "features/connection/domain/transport_health_monitor.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>

namespace lumora {

Q_LOGGING_CATEGORY(lcConnection, "lumora.connection")

namespace {
QString withoutHostPrefix(const QString& address) { return QString(address).remove(QStringLiteral("/32")); }

AppError unexpectedFailure()
{
    return AppError{QStringLiteral("CONNECTION_ERROR"), QStringLiteral("No se pudo completar la conexión."), {}};
}

KillSwitchEndpoint::Protocol carriedOver(VpnProtocol protocol)
{
    return protocol == VpnProtocol::websocket ? KillSwitchEndpoint::Protocol::tcp : KillSwitchEndpoint::Protocol::udp;
}

QList<KillSwitchEndpoint> serversOf(const QList<ConnectionProfile>& profiles)
{
    QList<KillSwitchEndpoint> servers;
    for (const ConnectionProfile& profile : profiles) {
        const std::optional<int> port = profile.port();
        if (port && *port > 0 && *port <= 65535)
            servers << KillSwitchEndpoint{carriedOver(profile.vpnProtocol()), profile.host(), quint16(*port)};
    }
    return servers;
}

AppError cancelledError() { return AppError{QStringLiteral("CONNECTION_CANCELLED"), QStringLiteral("Conexión cancelada."), {}}; }

// A repository or negotiator that raises instead of answering ends as a failure, never stuck.
template <typename T>
QCoro::Task<Result<T>> guarded(QCoro::Task<Result<T>> task)
{
    try {
        co_return co_await std::move(task);
    } catch (const std::exception& e) {
        qCCritical(lcConnection) << "Unexpected error:" << e.what();
    } catch (...) {
        qCCritical(lcConnection) << "Unexpected error";
    }
    co_return Failure{unexpectedFailure()};
}
} // namespace

// Counts an operation as running for as long as it lives.
class ConnectionManager::Running {
public:
    explicit Running(ConnectionManager* manager) : _manager(manager) { ++_manager->_running; }
    ~Running()
    {
        if (_manager && --_manager->_running == 0)
            emit _manager->operationsSettled();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    QPointer<ConnectionManager> _manager;
};

ConnectionManager::ConnectionManager(AuthRepository& auth, ConnectionRepository& repository,
                                     TunnelEngineResolver& resolver, TransportHealthMonitor& healthMonitor,
                                     SecureKeyStorage& keys, MultiTransportNegotiator& multiNegotiator,
                                     ConnectionNegotiator& negotiator, Connectivity& connectivity, Clock& clock,
                                     QObject* parent)
    : QObject(parent), _auth(auth), _repository(repository), _resolver(resolver), _healthMonitor(healthMonitor),
      _keys(keys), _multiNegotiator(multiNegotiator), _negotiator(negotiator), _clock(clock), _traffic(clock)
{
    initListeners();
    QObject::connect(&connectivity, &Connectivity::changed, this, &ConnectionManager::onConnectivityChanged);
    QObject::connect(&connectivity, &Connectivity::resumed, this, &ConnectionManager::checkTunnelNow);
    QObject::connect(&connectivity, &Connectivity::pathChanged, this, &ConnectionManager::onNetworkPathChanged);
}

ConnectionManager::~ConnectionManager() { _operation.cancel(); }

void ConnectionManager::initListeners()
{
    QObject::connect(&_resolver, &TunnelEngineResolver::mergedStatus, this, &ConnectionManager::onTunnelStatusChanged);
    QObject::connect(&_resolver, &TunnelEngineResolver::mergedStats, this, &ConnectionManager::onStatsUpdated);
    QObject::connect(&_negotiator, &ConnectionNegotiator::negotiationMessage, this,
                     &ConnectionManager::onNegotiationMessage);
    QObject::connect(&_multiNegotiator, &MultiTransportNegotiator::negotiationMessage, this,
                     &ConnectionManager::onNegotiationMessage);
    QObject::connect(&_healthMonitor, &TransportHealthMonitor::healthReported, this, &ConnectionManager::onHealthStatus);
    QObject::connect(&_multiNegotiator, &MultiTransportNegotiator::trialTornDown, this,
                     &ConnectionManager::onTrialTornDown);
    QObject::connect(&_traffic, &TrafficMonitor::signalChanged, this, &ConnectionManager::onTrafficSignal);
}

void ConnectionManager::updateState(ConnectionState state)
{
    _state = std::move(state);
    followTraffic();
    emit stateChanged(_state);
}

QCoro::Task<QString> ConnectionManager::privateKey()
{
    const Result<std::optional<QString>> key = co_await _keys.read(QStringLiteral("wg_private_key"));
    co_return key.isSuccess() ? key.data().value_or(QString()) : QString();
}

QCoro::Task<> ConnectionManager::passGate(QList<KillSwitchEndpoint> servers)
{
    if (_transportGate)
        co_await _transportGate(std::move(servers));
}

// ---- operations ----

CancelToken ConnectionManager::beginOperation()
{
    _operation.cancel();
    _operation = CancelToken();
    return _operation;
}

void ConnectionManager::stopRecovery()
{
    _killSwitchRetryTimer.cancel();
    _holdError.reset();
    _isReconnecting = false;
    _healthMonitor.stopMonitoring();
    _multiNegotiator.stopUpgradeLoop();
}

QCoro::Task<> ConnectionManager::settle()
{
    if (_running == 0)
        co_return;
    QPointer<ConnectionManager> self(this);
    const QDateTime deadline = _clock.now().addMSecs(settleLimit.count());
    while (self && _running > 0 && _clock.now() < deadline) {
        const milliseconds left(_clock.now().msecsTo(deadline));
        co_await _clock.withTimeout(qCoro(this, &ConnectionManager::operationsSettled), left);
    }
}

QCoro::Task<Result<void>> ConnectionManager::abandon(TunnelEngine* broughtUp)
{
    qCInfo(lcConnection) << "Operation overtaken; dropping its late steps";
    if (broughtUp)
        co_await broughtUp->disconnect();
    co_return Failure{cancelledError()};
}

// ---- connect and disconnect ----

QCoro::Task<Result<void>> ConnectionManager::connect(QString deviceId, bool killSwitch, QString publicKey,
                                                     std::optional<QString> preferredCountry,
                                                     std::optional<QString> preferredServerId)
{
    if (!_auth.isAuthenticated())
        co_return Failure{AppError{QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sesión expirada. Inicia sesión de nuevo."), {}}};
    QPointer<ConnectionManager> self(this);
    const CancelToken token = beginOperation();
    const bool earlierWork = _running > 0 || _liveEngine || _lastTunnelConfig || _multiProfileResponse;
    stopRecovery();
    _statusPollTimer.cancel();
    _liveEngine = nullptr;
    _lastTunnelConfig.reset();
    _multiProfileResponse.reset();
    _activeProfile.reset();
    _killSwitchEnabled = killSwitch;
    _userDisconnected = false;
    _deviceId = deviceId;
    update({.status = TunnelStatus::connecting});
    // A connection still up, or an operation still winding down, must not share the engines
    // with this one: take everything down and let the cancelled work end first.
    if (earlierWork) {
        co_await _resolver.disconnectAll();
        if (!self)
            co_return Failure{unexpectedFailure()};
        co_await settle();
        if (!self)
            co_return Failure{unexpectedFailure()};
    }
    if (token.isCancelled())
        co_return co_await abandon(nullptr);
    Running running(this);

    const Result<ConnectionConfig> legacy = co_await guarded(
        _repository.connect(QStringLiteral("auto"), deviceId, preferredCountry, preferredServerId, publicKey));
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (token.isCancelled())
        co_return co_await abandon(nullptr);
    if (legacy.isFailure()) {
        update({.status = TunnelStatus::failed, .error = legacy.error()});
        co_return Failure{legacy.error()};
    }

    const Result<MultiProfileConnectResponse> multi = co_await guarded(
        _repository.connectMultiProfile(QStringLiteral("auto"), deviceId, preferredCountry, preferredServerId, publicKey));
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (token.isCancelled())
        co_return co_await abandon(nullptr);

    Result<void> outcome;
    if (multi.isSuccess()) {
        outcome = co_await connectWithMultiProfile(multi.data(), token);
    } else {
        qCInfo(lcConnection).noquote() << "Multi-profile unavailable (" + multi.error().code + "), using the single config";
        outcome = co_await connectWithLegacyConfig(legacy.data(), token);
    }
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (outcome.isSuccess() && !token.isCancelled())
        startStatusPolling();
    co_return outcome;
}

QCoro::Task<Result<void>> ConnectionManager::connectWithMultiProfile(MultiProfileConnectResponse reply, CancelToken token)
{
    QPointer<ConnectionManager> self(this);
    _multiProfileResponse = reply;
    update({.status = TunnelStatus::negotiating,
            .serverName = reply.serverName,
            .serverCountry = reply.serverCountry,
            .connectionId = reply.connectionId});
    co_await passGate(serversOf(reply.profiles));
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (token.isCancelled())
        co_return co_await abandon(nullptr);
    const Result<ConnectionProfile> negotiated = co_await guarded(_multiNegotiator.negotiate(reply.profiles, token));
    if (!self)
        co_return Failure{unexpectedFailure()};
    TunnelEngine* engine = negotiated.isSuccess() ? &_resolver.resolve(negotiated.data().vpnProtocol()) : nullptr;
    if (token.isCancelled())
        co_return co_await abandon(engine);
    if (negotiated.isFailure()) {
        update({.status = TunnelStatus::failed, .error = negotiated.error()});
        co_return Failure{negotiated.error()};
    }
    const ConnectionProfile profile = negotiated.data();
    const QString key = co_await privateKey();
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (token.isCancelled())
        co_return co_await abandon(engine);
    _activeProfile = profile;
    _liveEngine = engine;
    const Result<TunnelConfig> config = profile.toTunnelConfig(key);
    _lastTunnelConfig = config.isSuccess() ? std::optional(config.data()) : std::nullopt;
    update({.status = TunnelStatus::connected,
            .tunnelIp = withoutHostPrefix(profile.clientTunnelIp),
            .protocol = profile.vpnProtocol(),
            .connectedAt = _clock.now(),
            .availableProfiles = reply.profiles});
    startHealthMonitor(profile);
    startUpgradeLoop(profile);
    co_return Success();
}

QCoro::Task<Result<void>> ConnectionManager::connectWithLegacyConfig(ConnectionConfig config, CancelToken token)
{
    QPointer<ConnectionManager> self(this);
    _lastTunnelConfig = config.tunnelConfig;
    update({.status = TunnelStatus::negotiating,
            .serverName = config.serverName,
            .serverCountry = config.serverCountry,
            .tunnelIp = config.tunnelIp,
            .connectionId = config.connectionId});
    // The fallback chain may carry either kind of traffic to the one server.
    const QString server = config.tunnelConfig.serverAddress;
    const auto port = quint16(config.tunnelConfig.serverPort);
    const QList<KillSwitchEndpoint> servers{{KillSwitchEndpoint::Protocol::udp, server, port},
                                            {KillSwitchEndpoint::Protocol::tcp, server, port}};
    co_await passGate(servers);
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (token.isCancelled())
        co_return co_await abandon(nullptr);
    const Result<VpnProtocol> negotiated =
        co_await guarded(_negotiator.negotiate(config.tunnelConfig, config.fallbackChain, token));
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (token.isCancelled())
        co_return co_await abandon(negotiated.isSuccess() ? &_negotiator.engine() : nullptr);
    if (negotiated.isFailure()) {
        update({.status = TunnelStatus::failed, .error = negotiated.error()});
        co_return Failure{negotiated.error()};
    }
    _liveEngine = &_negotiator.engine();
    update({.status = TunnelStatus::connected, .protocol = negotiated.data(), .connectedAt = _clock.now()});
    co_return Success();
}

QCoro::Task<> ConnectionManager::disconnect()
{
    QPointer<ConnectionManager> self(this);
    const CancelToken token = beginOperation();
    _userDisconnected = true;
    stopRecovery();
    _statusPollTimer.cancel();
    _liveEngine = nullptr;
    update({.status = TunnelStatus::disconnecting});
    // Local teardown first: engines, proxy and core go down whatever the backend does.
    co_await _resolver.disconnectAll();
    if (!self)
        co_return;
    co_await settle();
    if (!self)
        co_return;
    // Read after the engines have stopped, never from a copy taken before.
    if (_state.connectionId && _deviceId) {
        co_await _clock.withTimeout(guarded(_repository.disconnect(*_state.connectionId, *_deviceId)),
                                    backendDisconnectLimit);
        if (!self)
            co_return;
    }
    // A connect pressed meanwhile owns the state now.
    if (token.isCancelled())
        co_return;
    updateState(ConnectionState{});
    _lastTunnelConfig.reset();
    _multiProfileResponse.reset();
    _activeProfile.reset();
    _pinnedProtocol.reset();
}

// ---- status poll ----

void ConnectionManager::startStatusPolling()
{
    _statusPollTimer = ScopedTimer(_clock, statusPollInterval, true, [this] { spawn(checkConnectionStatus()); });
}

QCoro::Task<> ConnectionManager::checkConnectionStatus()
{
    if (!tunnelIsUp(_state.status))
        co_return;
    QPointer<ConnectionManager> self(this);
    const CancelToken token = _operation;
    const Result<ConnectionStatus> status = co_await guarded(_repository.getStatus());
    if (!self || token.isCancelled())
        co_return;
    if (status.isSuccess()) {
        if (status.data().connected)
            co_return;
        qCWarning(lcConnection) << "The backend no longer sees this connection — forcing disconnect";
        co_await forceDisconnect();
        co_return;
    }
    const QString code = status.error().code;
    if (code == QLatin1String("FORBIDDEN") || code == QLatin1String("NOT_FOUND") || code == QLatin1String("UNAUTHORIZED")) {
        qCWarning(lcConnection).noquote() << QStringLiteral("Dispositivo revocado/expirado (%1) — forzando disconnect").arg(code);
        co_await forceDisconnect();
        co_return;
    }
    qCDebug(lcConnection).noquote() << QStringLiteral("Status check transitorio (%1) — se mantiene la conexión").arg(code);
}

QCoro::Task<> ConnectionManager::forceDisconnect()
{
    QPointer<ConnectionManager> self(this);
    co_await disconnect();
    if (!self)
        co_return;
    update({.error = AppError{QStringLiteral("SESSION_REVOKED"),
                              QStringLiteral("Tu sesión fue revocada o expiró. Vuelve a iniciar sesión."), {}}});
}

// ---- engine events ----

void ConnectionManager::onTunnelStatusChanged(TunnelEngine* engine, TunnelStatus status)
{
    // Attempts report to the operation or trial that made them, never to the connection.
    if (engine != _liveEngine || _running > 0 || _multiNegotiator.isTrying(engine))
        return;
    onLiveStatus(status);
}

void ConnectionManager::onTrialTornDown(TunnelEngine* engine)
{
    // The failed upgrade ran on the engine carrying the connection (wireguard and amneziaWg
    // share one): the tunnel it replaced is gone too, and the state must not say otherwise.
    if (engine == _liveEngine && _running == 0)
        onLiveStatus(TunnelStatus::disconnected);
}

void ConnectionManager::onLiveStatus(TunnelStatus status)
{
    // The engine's tunnel is up, but nothing crosses it: the state keeps saying so.
    if (status == TunnelStatus::connected && _state.status == TunnelStatus::degraded)
        return;
    const bool dropped = (status == TunnelStatus::disconnected || status == TunnelStatus::failed) && !_userDisconnected
        && _lastTunnelConfig.has_value();
    if (_killSwitchEnabled && dropped) {
        qCWarning(lcConnection).noquote()
            << QStringLiteral("Kill switch ON: unexpected tunnel drop (%1) — staying protected and reconnecting instead of going open")
                   .arg(tunnelStatusText(status));
        if (_state.status != TunnelStatus::reconnecting)
            update({.status = TunnelStatus::reconnecting,
                    .negotiationMessage = QStringLiteral("Conexión protegida: reconectando...")});
        // A reconnect starts after the engine's emitting call has returned, not inside it.
        if (!_isReconnecting)
            QMetaObject::invokeMethod(this, [this] { spawn(reconnect()); }, Qt::QueuedConnection);
        return;
    }
    if (dropped) {
        // Nothing left to watch or to upgrade from.
        _healthMonitor.stopMonitoring();
        _multiNegotiator.stopUpgradeLoop();
    }
    update({.status = status});
}

void ConnectionManager::onStatsUpdated(TunnelEngine* engine, const ByteStats& stats)
{
    if (engine == _liveEngine && _running == 0)
        update({.stats = stats});
}

void ConnectionManager::onNegotiationMessage(const QString& text) { update({.negotiationMessage = text}); }

// ---- recovery ----

QCoro::Task<> ConnectionManager::reconnect()
{
    if (!_lastTunnelConfig || !_deviceId || _isReconnecting || _running > 0)
        co_return;
    QPointer<ConnectionManager> self(this);
    const CancelToken token = _operation;
    Running running(this);
    _isReconnecting = true;
    qCInfo(lcConnection) << "Reconnecting";
    _healthMonitor.stopMonitoring();
    _multiNegotiator.stopUpgradeLoop();
    update({.status = TunnelStatus::reconnecting, .negotiationMessage = QStringLiteral("Reconectando...")});
    if (!_multiProfileResponse) {
        const Result<VpnProtocol> negotiated = co_await guarded(_negotiator.negotiate(*_lastTunnelConfig, std::nullopt, token));
        if (!self)
            co_return;
        if (token.isCancelled()) {
            co_await abandon(negotiated.isSuccess() ? &_negotiator.engine() : nullptr);
            co_return;
        }
        _isReconnecting = false;
        if (negotiated.isSuccess()) {
            _liveEngine = &_negotiator.engine();
            update({.status = TunnelStatus::connected, .protocol = negotiated.data()});
        } else {
            handleReconnectFailure(negotiated.error());
        }
        co_return;
    }
    const Result<ConnectionProfile> negotiated =
        co_await guarded(_multiNegotiator.negotiate(_multiProfileResponse->profiles, token));
    if (!self)
        co_return;
    if (token.isCancelled()) {
        co_await abandon(negotiated.isSuccess() ? &_resolver.resolve(negotiated.data().vpnProtocol()) : nullptr);
        co_return;
    }
    if (negotiated.isFailure()) {
        _isReconnecting = false;
        handleReconnectFailure(negotiated.error());
        co_return;
    }
    const bool applied = co_await applyProfile(negotiated.data(), true, token);
    if (!self || !applied)
        co_return;
    _isReconnecting = false;
    update({.status = TunnelStatus::connected});
}

void ConnectionManager::handleReconnectFailure(const AppError& error)
{
    if (!_killSwitchEnabled || _userDisconnected) {
        update({.status = TunnelStatus::failed, .error = error});
        return;
    }
    qCWarning(lcConnection).noquote()
        << QStringLiteral("Kill switch ON: reconnect failed (%1) — holding protected state and retrying").arg(error.code);
    _holdError = error;
    update({.status = TunnelStatus::reconnecting, .negotiationMessage = QStringLiteral("Conexión protegida: reintentando...")});
    scheduleKillSwitchRetry();
}

void ConnectionManager::scheduleKillSwitchRetry()
{
    _killSwitchRetryTimer = ScopedTimer(_clock, killSwitchRetryDelay, false, [this] {
        _killSwitchRetryTimer.cancel();
        if (_killSwitchEnabled && !_userDisconnected && _lastTunnelConfig)
            spawn(reconnect());
    });
}

void ConnectionManager::setKillSwitchEnabled(bool enabled)
{
    _killSwitchEnabled = enabled;
    // A hold waiting for its next retry has nothing left to hold for; a retry already running
    // ends as failed on its own.
    if (enabled || !_killSwitchRetryTimer.isActive())
        return;
    _killSwitchRetryTimer.cancel();
    const AppError error = _holdError.value_or(unexpectedFailure());
    _holdError.reset();
    update({.status = TunnelStatus::failed, .error = error});
}

void ConnectionManager::onConnectivityChanged(const QStringList& kinds)
{
    if (kinds.contains(QStringLiteral("none"))) {
        if (tunnelIsUp(_state.status))
            update({.status = TunnelStatus::reconnecting});
        return;
    }
    if (_state.status == TunnelStatus::reconnecting && _lastTunnelConfig)
        spawn(reconnect());
    else
        onNetworkPathChanged();
}

void ConnectionManager::onHealthStatus(const TransportHealthStatus& health)
{
    if (health.isHealthy || !tunnelIsUp(_state.status))
        return;
    if (!_pinnedProtocol) {
        qCWarning(lcConnection).noquote()
            << QStringLiteral("Health check unhealthy: %1 consecutive failures - initiating transport switch")
                   .arg(health.consecutiveFailures);
        spawn(switchTransport());
        return;
    }
    qCWarning(lcConnection).noquote()
        << QStringLiteral("Health check unhealthy but protocol is pinned (%1) - auto-fallback suppressed")
               .arg(vpnProtocolText(*_pinnedProtocol));
}

QCoro::Task<> ConnectionManager::switchTransport()
{
    QPointer<ConnectionManager> self(this);
    if (!_multiProfileResponse || !_activeProfile) {
        co_await reconnect();
        co_return;
    }
    if (_running > 0)
        co_return;
    const CancelToken token = _operation;
    Running running(this);
    _healthMonitor.stopMonitoring();
    _multiNegotiator.stopUpgradeLoop();
    update({.status = TunnelStatus::reconnecting, .negotiationMessage = QStringLiteral("Cambiando transporte...")});
    QList<ConnectionProfile> candidates;
    for (const ConnectionProfile& profile : std::as_const(_multiProfileResponse->profiles)) {
        if (profile.priority > _activeProfile->priority)
            candidates << profile;
    }
    if (candidates.isEmpty())
        candidates = _multiProfileResponse->profiles;
    const Result<ConnectionProfile> negotiated =
        co_await guarded(_multiNegotiator.negotiate(sortedByPriority(candidates), token));
    if (!self)
        co_return;
    if (token.isCancelled()) {
        co_await abandon(negotiated.isSuccess() ? &_resolver.resolve(negotiated.data().vpnProtocol()) : nullptr);
        co_return;
    }
    if (negotiated.isFailure()) {
        update({.status = TunnelStatus::failed, .error = negotiated.error()});
        co_return;
    }
    const bool applied = co_await applyProfile(negotiated.data(), true, token);
    if (self && applied)
        update({.status = TunnelStatus::connected});
}

QCoro::Task<> ConnectionManager::onTransportUpgraded(ConnectionProfile profile)
{
    TunnelEngine* engine = &_resolver.resolve(profile.vpnProtocol());
    // Found while another operation took over, or after the connection ended: not wanted.
    if (_running > 0 || !tunnelIsUp(_state.status)) {
        if (engine != _liveEngine)
            co_await engine->disconnect();
        co_return;
    }
    QPointer<ConnectionManager> self(this);
    Running running(this);
    const bool applied = co_await applyProfile(std::move(profile), true, _operation);
    // The transport found carries traffic: a degraded connection is whole again.
    if (self && applied && _state.status == TunnelStatus::degraded)
        update({.status = TunnelStatus::connected});
}

QCoro::Task<bool> ConnectionManager::applyProfile(ConnectionProfile profile, bool restartUpgradeLoop, CancelToken token)
{
    QPointer<ConnectionManager> self(this);
    TunnelEngine* engine = &_resolver.resolve(profile.vpnProtocol());
    const QString key = co_await privateKey();
    if (!self)
        co_return false;
    // A disconnect (or a newer connect) while the key was read: nothing may stay up or start monitoring.
    if (token.isCancelled()) {
        co_await abandon(engine);
        co_return false;
    }
    TunnelEngine* replaced = _liveEngine;
    _activeProfile = profile;
    _liveEngine = engine;
    const Result<TunnelConfig> config = profile.toTunnelConfig(key);
    _lastTunnelConfig = config.isSuccess() ? std::optional(config.data()) : std::nullopt;
    qCInfo(lcConnection).noquote() << "Transport applied: " + profile.label();
    update({.tunnelIp = withoutHostPrefix(profile.clientTunnelIp), .protocol = profile.vpnProtocol()});
    if (_multiProfileResponse) {
        startHealthMonitor(profile);
        if (restartUpgradeLoop)
            startUpgradeLoop(profile);
    }
    // The transport it replaces must not keep a tunnel, a core or the system proxy.
    if (replaced && replaced != engine) {
        co_await replaced->disconnect();
        if (!self)
            co_return false;
    }
    co_return true;
}

void ConnectionManager::startHealthMonitor(const ConnectionProfile& profile)
{
    _healthMonitor.startMonitoring(_multiProfileResponse->healthCheck, profile.host());
}

void ConnectionManager::startUpgradeLoop(const ConnectionProfile& active)
{
    if (!_autoUpgradeTransport)
        return;
    QPointer<ConnectionManager> self(this);
    _multiNegotiator.startUpgradeLoop(_multiProfileResponse->profiles, active,
                                      [self](ConnectionProfile upgraded) -> QCoro::Task<> {
                                          if (self)
                                              co_await self->onTransportUpgraded(std::move(upgraded));
                                      });
}

void ConnectionManager::setAutoUpgradeTransport(bool enabled)
{
    if (enabled == _autoUpgradeTransport)
        return;
    _autoUpgradeTransport = enabled;
    if (!enabled)
        _multiNegotiator.stopUpgradeLoop();
    else if (tunnelIsUp(_state.status) && _multiProfileResponse && _activeProfile && !_pinnedProtocol
             && _running == 0)
        startUpgradeLoop(*_activeProfile);
}

QCoro::Task<Result<void>> ConnectionManager::switchToProtocol(VpnProtocol protocol, bool pin)
{
    if (!_multiProfileResponse)
        co_return Failure{AppError{QStringLiteral("NO_MULTI_PROFILE"),
                                   QStringLiteral("El cambio manual de protocolo no está disponible."), {}}};
    QList<ConnectionProfile> matching;
    for (const ConnectionProfile& profile : std::as_const(_multiProfileResponse->profiles)) {
        if (profile.vpnProtocol() == protocol)
            matching << profile;
    }
    if (matching.isEmpty())
        co_return Failure{AppError{QStringLiteral("PROTOCOL_NOT_AVAILABLE"),
                                   QStringLiteral("El protocolo seleccionado no está disponible."),
                                   Json{{"protocol", vpnProtocolName(protocol).toStdString()}}}};
    QPointer<ConnectionManager> self(this);
    const CancelToken token = beginOperation();
    stopRecovery();
    update({.status = TunnelStatus::reconnecting, .negotiationMessage = QStringLiteral("Cambiando de protocolo...")});
    // A reconnect or switch it overtook ends first; the current transport stays up meanwhile.
    co_await settle();
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (token.isCancelled())
        co_return co_await abandon(nullptr);
    Running running(this);
    const Result<ConnectionProfile> negotiated =
        co_await guarded(_multiNegotiator.negotiate(sortedByPriority(matching), token));
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (token.isCancelled())
        co_return co_await abandon(negotiated.isSuccess() ? &_resolver.resolve(negotiated.data().vpnProtocol()) : nullptr);
    if (negotiated.isFailure()) {
        update({.status = TunnelStatus::failed, .error = negotiated.error()});
        co_return Failure{negotiated.error()};
    }
    const bool applied = co_await applyProfile(negotiated.data(), !pin, token);
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (!applied)
        co_return Failure{cancelledError()};
    _pinnedProtocol = pin ? std::optional(protocol) : std::nullopt;
    if (pin)
        update({.status = TunnelStatus::connected, .pinnedProtocol = protocol});
    else
        update({.status = TunnelStatus::connected, .clearPinnedProtocol = true});
    co_return Success();
}

// ---- traffic ----

void ConnectionManager::followTraffic()
{
    if (!tunnelIsUp(_state.status) || !_liveEngine) {
        _signalRecoveryTimer.cancel();
        if (_traffic.isWatching())
            _traffic.stop();
        return;
    }
    if (_traffic.engine() != _liveEngine)
        _traffic.watch(_liveEngine);
}

void ConnectionManager::onTrafficSignal(TrafficMonitor::Signal signal)
{
    if (signal == TrafficMonitor::Signal::lost && _state.status == TunnelStatus::connected) {
        qCWarning(lcConnection).noquote()
            << QStringLiteral("No traffic crosses the tunnel (%1) — degraded, retrying")
                   .arg(_activeProfile ? _activeProfile->label() : vpnProtocolText(_state.protocol.value_or(VpnProtocol::wireguard)));
        update({.status = TunnelStatus::degraded});
        // The server may sit behind another path now: the tunnel sends to it afresh.
        if (_liveEngine)
            spawn(_liveEngine->refreshPath());
        _signalRecoveryTimer = ScopedTimer(_clock, signalRecoveryDelay, false, [this] { startSignalRecovery(); });
        return;
    }
    if (signal == TrafficMonitor::Signal::crossing && _state.status == TunnelStatus::degraded) {
        qCInfo(lcConnection) << "Traffic crosses the tunnel again";
        _signalRecoveryTimer.cancel();
        update({.status = TunnelStatus::connected});
    }
}

void ConnectionManager::startSignalRecovery()
{
    _signalRecoveryTimer.cancel();
    if (_state.status != TunnelStatus::degraded || _userDisconnected)
        return;
    qCWarning(lcConnection) << "Still no traffic across the tunnel — reconnecting";
    spawn(reconnect());
}

void ConnectionManager::checkTunnelNow() { _traffic.checkNow(); }

void ConnectionManager::onNetworkPathChanged()
{
    if (!tunnelIsUp(_state.status) || !_liveEngine)
        return;
    spawn(_liveEngine->refreshPath());
    _traffic.checkNow();
}

} // namespace lumora
