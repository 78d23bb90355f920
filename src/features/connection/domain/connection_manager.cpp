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

ConnectionManager::ConnectionManager(AuthRepository& auth, ConnectionRepository& repository,
                                     TunnelEngineResolver& resolver, TransportHealthMonitor& healthMonitor,
                                     SecureKeyStorage& keys, MultiTransportNegotiator& multiNegotiator,
                                     ConnectionNegotiator& negotiator, Connectivity& connectivity, Clock& clock,
                                     QObject* parent)
    : QObject(parent), _auth(auth), _repository(repository), _resolver(resolver), _healthMonitor(healthMonitor),
      _keys(keys), _multiNegotiator(multiNegotiator), _negotiator(negotiator), _clock(clock)
{
    initListeners();
    QObject::connect(&connectivity, &Connectivity::changed, this, &ConnectionManager::onConnectivityChanged);
}

ConnectionManager::~ConnectionManager() = default;

void ConnectionManager::initListeners()
{
    QObject::connect(&_resolver, &TunnelEngineResolver::mergedStatus, this, &ConnectionManager::onTunnelStatusChanged);
    QObject::connect(&_resolver, &TunnelEngineResolver::mergedStats, this,
                     [this](const ByteStats& stats) { update({.stats = stats}); });
    QObject::connect(&_negotiator, &ConnectionNegotiator::negotiationMessage, this,
                     &ConnectionManager::onNegotiationMessage);
    QObject::connect(&_multiNegotiator, &MultiTransportNegotiator::negotiationMessage, this,
                     &ConnectionManager::onNegotiationMessage);
    QObject::connect(&_healthMonitor, &TransportHealthMonitor::healthReported, this, &ConnectionManager::onHealthStatus);
}

void ConnectionManager::updateState(ConnectionState state)
{
    _state = std::move(state);
    emit stateChanged(_state);
}

QCoro::Task<QString> ConnectionManager::privateKey()
{
    const Result<std::optional<QString>> key = co_await _keys.read(QStringLiteral("wg_private_key"));
    co_return key.isSuccess() ? key.data().value_or(QString()) : QString();
}

// ---- connect and disconnect ----

QCoro::Task<Result<void>> ConnectionManager::connect(QString deviceId, bool killSwitch, QString publicKey,
                                                     std::optional<QString> preferredCountry,
                                                     std::optional<QString> preferredServerId)
{
    if (!_auth.isAuthenticated())
        co_return Failure{AppError{QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sesión expirada. Inicia sesión de nuevo."), {}}};
    QPointer<ConnectionManager> self(this);
    const quint64 attempt = ++_attempt;
    _killSwitchEnabled = killSwitch;
    _userDisconnected = false;
    _deviceId = deviceId;
    update({.status = TunnelStatus::connecting});

    const Result<ConnectionConfig> legacy = co_await guarded(
        _repository.connect(QStringLiteral("auto"), deviceId, preferredCountry, preferredServerId, publicKey));
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (overtaken(attempt))
        co_return co_await abandon(attempt, false);
    if (legacy.isFailure()) {
        update({.status = TunnelStatus::failed, .error = legacy.error()});
        co_return Failure{legacy.error()};
    }

    const Result<MultiProfileConnectResponse> multi = co_await guarded(
        _repository.connectMultiProfile(QStringLiteral("auto"), deviceId, preferredCountry, preferredServerId, publicKey));
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (overtaken(attempt))
        co_return co_await abandon(attempt, false);

    Result<void> outcome;
    if (multi.isSuccess()) {
        outcome = co_await connectWithMultiProfile(multi.data(), attempt);
    } else {
        qCInfo(lcConnection).noquote() << "Multi-profile unavailable (" + multi.error().code + "), using the single config";
        outcome = co_await connectWithLegacyConfig(legacy.data(), attempt);
    }
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (overtaken(attempt))
        co_return co_await abandon(attempt, outcome.isSuccess());
    if (outcome.isSuccess())
        startStatusPolling();
    co_return outcome;
}

QCoro::Task<Result<void>> ConnectionManager::abandon(quint64 attempt, bool tunnelMayBeUp)
{
    qCInfo(lcConnection) << "Connect attempt" << attempt << "overtaken; dropping its late steps";
    // Only a disconnect leaves nothing running; a newer connect manages the engines itself.
    if (tunnelMayBeUp && _userDisconnected)
        co_await _resolver.disconnectAll();
    co_return Failure{AppError{QStringLiteral("CONNECTION_CANCELLED"), QStringLiteral("Conexión cancelada."), {}}};
}

QCoro::Task<Result<void>> ConnectionManager::connectWithMultiProfile(MultiProfileConnectResponse reply, quint64 attempt)
{
    QPointer<ConnectionManager> self(this);
    _multiProfileResponse = reply;
    update({.status = TunnelStatus::negotiating,
            .serverName = reply.serverName,
            .serverCountry = reply.serverCountry,
            .connectionId = reply.connectionId});
    const Result<ConnectionProfile> negotiated = co_await guarded(_multiNegotiator.negotiate(reply.profiles));
    if (!self || overtaken(attempt))
        co_return negotiated.isSuccess() ? Success() : Result<void>(Failure{negotiated.error()});
    if (negotiated.isFailure()) {
        update({.status = TunnelStatus::failed, .error = negotiated.error()});
        co_return Failure{negotiated.error()};
    }
    const ConnectionProfile profile = negotiated.data();
    _activeProfile = profile;
    const QString key = co_await privateKey();
    if (!self || overtaken(attempt))
        co_return Success();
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

QCoro::Task<Result<void>> ConnectionManager::connectWithLegacyConfig(ConnectionConfig config, quint64 attempt)
{
    QPointer<ConnectionManager> self(this);
    _lastTunnelConfig = config.tunnelConfig;
    update({.status = TunnelStatus::negotiating,
            .serverName = config.serverName,
            .serverCountry = config.serverCountry,
            .tunnelIp = config.tunnelIp,
            .connectionId = config.connectionId});
    const Result<VpnProtocol> negotiated =
        co_await guarded(_negotiator.negotiate(config.tunnelConfig, config.fallbackChain));
    if (!self || overtaken(attempt))
        co_return negotiated.isSuccess() ? Success() : Result<void>(Failure{negotiated.error()});
    if (negotiated.isFailure()) {
        update({.status = TunnelStatus::failed, .error = negotiated.error()});
        co_return Failure{negotiated.error()};
    }
    update({.status = TunnelStatus::connected, .protocol = negotiated.data(), .connectedAt = _clock.now()});
    co_return Success();
}

QCoro::Task<> ConnectionManager::disconnect()
{
    QPointer<ConnectionManager> self(this);
    ++_attempt;
    _userDisconnected = true;
    _killSwitchRetryTimer.cancel();
    _statusPollTimer.cancel();
    update({.status = TunnelStatus::disconnecting});
    _healthMonitor.stopMonitoring();
    _multiNegotiator.stopUpgradeLoop();
    co_await _resolver.disconnectAll();
    if (!self)
        co_return;
    // Read after the engines have stopped, never from a copy taken before.
    if (_state.connectionId && _deviceId)
        co_await guarded(_repository.disconnect(*_state.connectionId, *_deviceId));
    if (!self)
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
    if (_state.status != TunnelStatus::connected)
        co_return;
    QPointer<ConnectionManager> self(this);
    const Result<ConnectionStatus> status = co_await guarded(_repository.getStatus());
    if (!self)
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

void ConnectionManager::onTunnelStatusChanged(TunnelStatus status)
{
    const bool dropped = (status == TunnelStatus::disconnected || status == TunnelStatus::failed) && !_userDisconnected
        && _lastTunnelConfig.has_value();
    if (_killSwitchEnabled && dropped) {
        qCWarning(lcConnection).noquote()
            << QStringLiteral("Kill switch ON: unexpected tunnel drop (%1) — staying protected and reconnecting instead of going open")
                   .arg(tunnelStatusText(status));
        if (_state.status != TunnelStatus::reconnecting)
            update({.status = TunnelStatus::reconnecting,
                    .negotiationMessage = QStringLiteral("Conexión protegida: reconectando...")});
        // A reconnect already running owns these events (its own attempts and teardowns); a new
        // one starts after the engine's emitting call has returned, not inside it.
        if (!_isReconnecting)
            QMetaObject::invokeMethod(this, [this] { spawn(reconnect()); }, Qt::QueuedConnection);
        return;
    }
    update({.status = status});
}

void ConnectionManager::onNegotiationMessage(const QString& text) { update({.negotiationMessage = text}); }

// ---- recovery ----

QCoro::Task<> ConnectionManager::reconnect()
{
    if (!_lastTunnelConfig || !_deviceId || _isReconnecting)
        co_return;
    QPointer<ConnectionManager> self(this);
    const quint64 attempt = _attempt;
    _isReconnecting = true;
    qCInfo(lcConnection) << "Reconnecting";
    update({.status = TunnelStatus::reconnecting, .negotiationMessage = QStringLiteral("Reconectando...")});
    if (!_multiProfileResponse) {
        const Result<VpnProtocol> negotiated = co_await guarded(_negotiator.negotiate(*_lastTunnelConfig));
        if (!self)
            co_return;
        _isReconnecting = false;
        if (overtaken(attempt))
            co_await abandon(attempt, negotiated.isSuccess());
        else if (negotiated.isSuccess())
            update({.status = TunnelStatus::connected, .protocol = negotiated.data()});
        else
            handleReconnectFailure(negotiated.error());
        co_return;
    }
    const Result<ConnectionProfile> negotiated =
        co_await guarded(_multiNegotiator.negotiate(_multiProfileResponse->profiles));
    if (!self)
        co_return;
    if (negotiated.isSuccess() && !overtaken(attempt)) {
        co_await onTransportUpgraded(negotiated.data());
        if (!self)
            co_return;
    }
    _isReconnecting = false;
    if (overtaken(attempt))
        co_await abandon(attempt, negotiated.isSuccess());
    else if (negotiated.isSuccess())
        update({.status = TunnelStatus::connected});
    else
        handleReconnectFailure(negotiated.error());
}

void ConnectionManager::handleReconnectFailure(const AppError& error)
{
    if (!_killSwitchEnabled || _userDisconnected) {
        update({.status = TunnelStatus::failed, .error = error});
        return;
    }
    qCWarning(lcConnection).noquote()
        << QStringLiteral("Kill switch ON: reconnect failed (%1) — holding protected state and retrying").arg(error.code);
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

void ConnectionManager::onConnectivityChanged(const QStringList& kinds)
{
    if (kinds.contains(QStringLiteral("none"))) {
        if (_state.status == TunnelStatus::connected)
            update({.status = TunnelStatus::reconnecting});
        return;
    }
    if (_state.status == TunnelStatus::reconnecting && _lastTunnelConfig)
        spawn(reconnect());
}

void ConnectionManager::onHealthStatus(const TransportHealthStatus& health)
{
    if (health.isHealthy || _state.status != TunnelStatus::connected)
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
    const quint64 attempt = _attempt;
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
        co_await guarded(_multiNegotiator.negotiate(sortedByPriority(candidates)));
    if (!self)
        co_return;
    if (negotiated.isSuccess() && !overtaken(attempt)) {
        co_await onTransportUpgraded(negotiated.data());
        if (!self)
            co_return;
    }
    if (overtaken(attempt))
        co_await abandon(attempt, negotiated.isSuccess());
    else if (negotiated.isSuccess())
        update({.status = TunnelStatus::connected});
    else
        update({.status = TunnelStatus::failed, .error = negotiated.error()});
}

QCoro::Task<> ConnectionManager::onTransportUpgraded(ConnectionProfile profile)
{
    co_await applyProfile(std::move(profile), true);
}

QCoro::Task<> ConnectionManager::applyProfile(ConnectionProfile profile, bool restartUpgradeLoop)
{
    QPointer<ConnectionManager> self(this);
    const quint64 attempt = _attempt;
    _activeProfile = profile;
    const QString key = co_await privateKey();
    // A disconnect (or a newer connect) while the key was read: nothing may start monitoring.
    if (!self || overtaken(attempt))
        co_return;
    const Result<TunnelConfig> config = profile.toTunnelConfig(key);
    _lastTunnelConfig = config.isSuccess() ? std::optional(config.data()) : std::nullopt;
    qCInfo(lcConnection).noquote() << "Transport applied: " + profile.label();
    update({.tunnelIp = withoutHostPrefix(profile.clientTunnelIp), .protocol = profile.vpnProtocol()});
    if (!_multiProfileResponse)
        co_return;
    startHealthMonitor(profile);
    if (restartUpgradeLoop)
        startUpgradeLoop(profile);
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
    else if (_state.status == TunnelStatus::connected && _multiProfileResponse && _activeProfile && !_pinnedProtocol)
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
    _healthMonitor.stopMonitoring();
    _multiNegotiator.stopUpgradeLoop();
    update({.status = TunnelStatus::reconnecting, .negotiationMessage = QStringLiteral("Cambiando de protocolo...")});
    const Result<ConnectionProfile> negotiated = co_await guarded(_multiNegotiator.negotiate(sortedByPriority(matching)));
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (negotiated.isFailure()) {
        update({.status = TunnelStatus::failed, .error = negotiated.error()});
        co_return Failure{negotiated.error()};
    }
    _pinnedProtocol = pin ? std::optional(protocol) : std::nullopt;
    co_await applyProfile(negotiated.data(), !pin);
    if (!self)
        co_return Failure{unexpectedFailure()};
    if (pin)
        update({.status = TunnelStatus::connected, .pinnedProtocol = protocol});
    else
        update({.status = TunnelStatus::connected, .clearPinnedProtocol = true});
    co_return Success();
}

} // namespace lumora
