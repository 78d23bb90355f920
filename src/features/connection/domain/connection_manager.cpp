/*
 * Drives the VPN connection as a state machine: public calls, engine reports, timers and network
 * changes become events, dispatch looks each up in the transition table, and run carries out the
 * effects the table answers with. Long work runs in coroutines that each own a
 * ConnectionOperation; starting a new one cancels the one before, and a cancelled coroutine leaves
 * without touching the shared state. A finished one calls endOperation, then takeOver if it
 * brought an engine up, and then dispatches its result. _liveEngine marks the engine that carries
 * the connection, and reports from other engines are ignored.
 */
#include "features/connection/domain/connection_manager.h"

#include "core/platform/connectivity.h"
#include "core/tunnel/tunnel_engine_resolver.h"
#include "features/auth/domain/auth_repository.h"
#include "features/connection/data/connection_config.h"
#include "features/connection/domain/connection_negotiator.h"
#include "features/connection/domain/connection_repository.h"
#include "features/connection/domain/legacy_connection_strategy.h"
#include "features/connection/domain/multi_transport_negotiator.h"
#include "features/connection/domain/profile_connection_strategy.h"
#include "features/connection/domain/transport_health_monitor.h"

#include <QLoggingCategory>
#include <QTimer>

#include <vector>

namespace lumora {

Q_LOGGING_CATEGORY(lcConnection, "lumora.connection")

namespace {
QString withoutHostPrefix(const QString& address) { return QString(address).remove(QStringLiteral("/32")); }

// Stands in where no better cause is known: after an exception in guarded, for a retry scheduled
// without a cause, and when the kill switch goes off with no held error.
AppError unexpectedFailure()
{
    return AppError{QStringLiteral("CONNECTION_ERROR"), QStringLiteral("No se pudo completar la conexión."), {}};
}

// Goes back only to the caller that waits for the result. It is not dispatched, since the state by
// then belongs to whatever cancelled the operation.
AppError cancelledError() { return AppError{QStringLiteral("CONNECTION_CANCELLED"), QStringLiteral("Conexión cancelada."), {}}; }

// A repository, negotiator or gate that raises instead of answering ends as a failure, never stuck.
template <typename T>
QCoro::Task<Result<T>> guarded(QCoro::Task<Result<T>> task)
{
    try {
        // The task lives in this coroutine's frame until the wait ends, and an exception it ends
        // with is rethrown here, inside the try.
        co_return co_await std::move(task);
    } catch (const std::exception& e) {
        qCCritical(lcConnection) << "Unexpected error:" << e.what();
    } catch (...) {
        qCCritical(lcConnection) << "Unexpected error";
    }
    co_return Failure{unexpectedFailure()};
}
} // namespace

// The bring-ups still running, cancelled ones included: their attempts take engines down on
// their own, and a new operation lets them finish before it uses the engines.
struct ConnectionManager::Winding {
    // Raised on entry to counted and lowered by ended; at zero no bring-up is using an engine.
    int running = 0;
    // One entry for each operation waiting in settle. An entry whose wait has timed out stays
    // until the count next reaches zero.
    std::vector<std::shared_ptr<Race<bool>>> waiters;

    // Wakes the waiters only when the last bring-up ends: with two running, the first call goes
    // from 2 to 1 and returns, the second reaches 0 and settles them.
    void ended()
    {
        if (--running > 0)
            return;
        // The list is emptied before the walk, so a waiter that resumes inside settle can register
        // again without changing the list being walked.
        for (const auto& waiter : std::exchange(waiters, {}))
            waiter->settle(true);
    }

    // Takes the shared pointer by value, so the counter outlives the manager if a bring-up ends
    // after it. QCoro tasks start at once, so the count is already raised when bringUp begins to
    // wait.
    static QCoro::Task<Result<Up>> counted(std::shared_ptr<Winding> winding, QCoro::Task<Result<Up>> task)
    {
        ++winding->running;
        // A destructor lowers the count however the coroutine ends, even if its frame is destroyed
        // while suspended. A missed decrement would make every later settle wait for its full
        // limit.
        struct End {
            std::shared_ptr<Winding> winding;
            ~End() { winding->ended(); }
        } end{winding};
        co_return co_await guarded(std::move(task));
    }

    // The awaiter holds a bare pointer, so this frame keeps the race alive through its own shared
    // pointer.
    static QCoro::Task<bool> settled(std::shared_ptr<Race<bool>> waiter)
    {
        const std::optional<bool> done = co_await Race<bool>::Awaiter{waiter.get()};
        co_return done.value_or(false);
    }
};

ConnectionManager::ConnectionManager(AuthRepository& auth, ConnectionRepository& repository,
                                     TunnelEngineResolver& resolver, TransportHealthMonitor& healthMonitor,
                                     SecureKeyStorage& keys, MultiTransportNegotiator& multiNegotiator,
                                     ConnectionNegotiator& negotiator, Connectivity& connectivity, Clock& clock,
                                     QObject* parent)
    : QObject(parent), _auth(auth), _repository(repository), _resolver(resolver), _healthMonitor(healthMonitor),
      _keys(keys), _multiNegotiator(multiNegotiator), _negotiator(negotiator), _clock(clock), _recovery(clock),
      _winding(std::make_shared<Winding>()), _traffic(clock)
{
    // Both merged signals name the engine they come from, which lets the handlers drop reports
    // from engines that do not carry the connection.
    QObject::connect(&_resolver, &TunnelEngineResolver::mergedStatus, this, &ConnectionManager::onTunnelStatusChanged);
    QObject::connect(&_resolver, &TunnelEngineResolver::mergedStats, this, &ConnectionManager::onStatsUpdated);
    QObject::connect(&_negotiator, &ConnectionNegotiator::negotiationMessage, this,
                     &ConnectionManager::onNegotiationMessage);
    QObject::connect(&_multiNegotiator, &MultiTransportNegotiator::negotiationMessage, this,
                     &ConnectionManager::onNegotiationMessage);
    QObject::connect(&_healthMonitor, &TransportHealthMonitor::healthReported, this, &ConnectionManager::onHealthStatus);
    QObject::connect(&_multiNegotiator, &MultiTransportNegotiator::trialTornDown, this,
                     &ConnectionManager::onTrialTornDown);
    QObject::connect(&connectivity, &Connectivity::changed, this, &ConnectionManager::onConnectivityChanged);
    QObject::connect(&connectivity, &Connectivity::resumed, this, &ConnectionManager::checkTunnelNow);
    QObject::connect(&connectivity, &Connectivity::pathChanged, this, &ConnectionManager::onNetworkPathChanged);
    QObject::connect(&_traffic, &TrafficMonitor::signalChanged, this, &ConnectionManager::onTrafficSignal);
}

ConnectionManager::~ConnectionManager()
{
    // The checks and the loop it started end with it (the registry builds them first, so they
    // are still there); its own operations end with its scope.
    stopMonitoring();
}

void ConnectionManager::updateState(ConnectionState state)
{
    // proxyOnly is worked out afresh on each call, whatever the caller passed in. This is why
    // _liveEngine must be set before a connected state is published: with the old engine still in
    // place, the flag would describe the wrong transport.
    _state = std::move(state);
    _state.proxyOnly = _state.status == TunnelStatus::connected && _liveEngine
                       && _liveEngine->reach() == TunnelReach::systemProxyOnly;
    emit stateChanged(_state);
}

// ---- the table ----

TransitionContext ConnectionManager::context() const
{
    // Read at the moment of each dispatch, so the kill switch, the pin and the strategy have to be
    // set before the event that depends on them.
    return TransitionContext{.killSwitch = _recovery.holds(),
                             .pinned = _pinnedProtocol.has_value(),
                             .profiles = _strategy && !_strategy->profiles().isEmpty()};
}

// Works in a fixed order: phase, shown state, effects, traffic watch. The cause serves as the
// error of a failed state and as the reason held by a scheduled retry.
Transition ConnectionManager::dispatch(ConnectionEvent event, ConnectionState::Patch patch, std::optional<AppError> cause)
{
    const Transition next = nextTransition(_phase, event, context());
    if (next.phase != _phase)
        qCDebug(lcConnection).noquote() << connectionPhaseName(_phase) + " --" + connectionEventName(event) + "--> "
                + connectionPhaseName(next.phase);
    // Set before the state is published, so a stateChanged listener that calls back in meets the
    // new phase and not the one being left.
    _phase = next.phase;
    // The status always comes from the table, and a message from the table replaces the one in the
    // patch. When the transition shows nothing, the patch is dropped whole.
    if (next.shown) {
        patch.status = next.shown->status;
        if (next.shown->message)
            patch.negotiationMessage = next.shown->message;
        // A cause given with a transition that does not end in failed, such as one that goes on to
        // retry, is not shown as an error.
        if (next.shown->status == TunnelStatus::failed && cause)
            patch.error = cause;
        update(std::move(patch));
    }
    for (const Effect effect : next.effects)
        run(effect, cause);
    // Comes after the effects, because some of them replace or clear _liveEngine, the engine the
    // traffic watch has to follow.
    followTraffic();
    return next;
}

void ConnectionManager::run(Effect effect, const std::optional<AppError>& cause)
{
    switch (effect) {
    case Effect::cancelOperation:
        cancelOperation();
        break;
    case Effect::cancelRetry:
        _recovery.cancelRetry();
        break;
    case Effect::stopMonitoring:
        stopMonitoring();
        break;
    case Effect::stopPolling:
        _statusPollTimer.cancel();
        break;
    case Effect::tearDown:
        // Nothing may stay up of a transport the connection has lost; the block stays.
        _liveEngine = nullptr;
        // The resolver is passed as a parameter and not captured: the lambda object is gone after
        // this statement, while the coroutine's parameters live on in its frame.
        _tasks.start([](TunnelEngineResolver& resolver) -> QCoro::Task<> { co_await resolver.disconnectAll(); }(_resolver));
        break;
    case Effect::startConnect:
    case Effect::startDisconnect:
    case Effect::startProtocolSwitch:
        // Run by the public call that asked for them, which waits for their result.
        break;
    case Effect::startReconnect: {
        // After the emitting call (an engine's, a timer's) has returned, not inside it.
        const std::shared_ptr<ConnectionOperation> op = beginOperation();
        // The operation is already the current one while the timer is pending, so engine reports
        // are ignored from now on. A disconnect pressed in between cancels it, and the check
        // inside then keeps the reconnect from starting.
        QTimer::singleShot(0, this, [this, op] {
            if (!op->cancelled())
                _tasks.start(runReconnect(op));
        });
        break;
    }
    case Effect::startTransportSwitch:
        _tasks.start(runTransportSwitch(beginOperation()));
        break;
    case Effect::applyUpgrade:
        // Taking the profile out of _upgrade makes it usable once. The takeover precedes the
        // update, which reads the live engine, and monitoring restarts last because it needs the
        // new profile's host.
        if (const std::optional<ConnectionProfile> profile = std::exchange(_upgrade, std::nullopt)) {
            const Up up{&_resolver.resolve(profile->vpnProtocol()), profile->vpnProtocol(), profile};
            takeOver(up);
            update(shownFor(up));
            startMonitoring();
        }
        break;
    case Effect::discardUpgrade:
        if (const std::optional<ConnectionProfile> profile = std::exchange(_upgrade, std::nullopt)) {
            TunnelEngine* engine = &_resolver.resolve(profile->vpnProtocol());
            // Two protocols can share one engine. If the discarded upgrade sits on the live
            // engine, disconnecting it here would cut the connection itself.
            if (engine != _liveEngine)
                _tasks.start(tearDown(engine));
        }
        break;
    case Effect::scheduleRetry: {
        const AppError error = cause.value_or(unexpectedFailure());
        qCWarning(lcConnection).noquote()
            << QStringLiteral("Kill switch ON: reconnect failed (%1) — holding protected state and retrying").arg(error.code);
        // Nothing is retried here directly: when the wait is over, retryDue goes through the
        // table, which decides with the phase of that moment.
        _recovery.hold(error, [this] { dispatch(ConnectionEvent::retryDue); });
        break;
    }
    case Effect::startPolling:
        startStatusPolling();
        break;
    case Effect::startMonitoring:
        startMonitoring();
        break;
    case Effect::checkTraffic:
        _traffic.checkNow();
        break;
    case Effect::refreshPath:
        // With no live engine there is no path to refresh, and the effect does nothing.
        if (_liveEngine)
            _tasks.start(_liveEngine->refreshPath());
        break;
    case Effect::scheduleSignalRecovery:
        // Runs once. followTraffic cancels it in the dispatch that leaves degraded, so a
        // connection whose traffic came back in time is not reconnected.
        _signalRecoveryTimer = ScopedTimer(_clock, signalRecoveryDelay, false, [this] {
            _signalRecoveryTimer.cancel();
            qCWarning(lcConnection) << "Still no traffic across the tunnel — reconnecting";
            dispatch(ConnectionEvent::signalRecoveryDue);
        });
        break;
    case Effect::resetState:
        // Replaces the state instead of patching it, so the tunnel address, error, statistics and
        // profile list of the ended connection go with it. The device id is kept.
        updateState(ConnectionState{});
        _strategy.reset();
        _activeProfile.reset();
        _pinnedProtocol.reset();
        _liveEngine = nullptr;
        _recovery.forget();
        break;
    }
}

std::shared_ptr<ConnectionOperation> ConnectionManager::beginOperation()
{
    // Cancelling first keeps at most one operation current. The new one is built on the scope's
    // token, so the end of the manager's tasks reaches it as well.
    cancelOperation();
    _operation = std::make_shared<ConnectionOperation>(_tasks.token());
    return _operation;
}

void ConnectionManager::cancelOperation()
{
    // The member is emptied before the cancel, so code that runs because of the cancel already
    // finds no current operation.
    if (const std::shared_ptr<ConnectionOperation> op = std::exchange(_operation, nullptr))
        op->cancel();
}

// Clears the member only if it still holds this operation, so a late caller cannot end its
// successor. It is called before the result is dispatched: a current operation mutes engine
// reports, and an effect of that dispatch may need to begin the next one.
void ConnectionManager::endOperation(const std::shared_ptr<ConnectionOperation>& op)
{
    if (_operation == op)
        _operation.reset();
}

// ---- waits every operation shares ----

QCoro::Task<std::optional<Result<ConnectionManager::Up>>> ConnectionManager::bringUp(const ConnectionOperation& op,
                                                                                     QCoro::Task<Result<Up>> task)
{
    // An empty optional means cancelled, a failed Result inside it means the attempt itself
    // failed. Cancelling ends only this wait; the bring-up goes on to its own end and stays
    // counted.
    return unlessCancelled(op.token(), Winding::counted(_winding, std::move(task)));
}

// True means the operation may go on, not that the engines are free: once settleLimit has passed
// it proceeds even with a bring-up still running. False means it was cancelled.
QCoro::Task<bool> ConnectionManager::settle(const ConnectionOperation& op)
{
    if (_winding->running == 0)
        co_return !op.cancelled();
    // Shared between the list and the wait, because either can outlast the other: after a timeout
    // the list still settles this race later.
    auto waiter = std::make_shared<Race<bool>>();
    _winding->waiters.push_back(waiter);
    co_await _clock.withTimeout(Winding::settled(waiter), settleLimit, op.token());
    co_return !op.cancelled();
}

QCoro::Task<bool> ConnectionManager::passGate(const ConnectionOperation& op, QList<KillSwitchEndpoint> servers)
{
    // Without a gate the operation passes straight on. With one, false comes only from a cancel,
    // and the bring-up must not start before the gate has finished.
    if (!_transportGate)
        co_return !op.cancelled();
    co_return co_await unlessCancelled(op.token(), _transportGate(std::move(servers)));
}

QCoro::Task<> ConnectionManager::tearDown(TunnelEngine* engine) { co_await engine->disconnect(); }

// The live engine is swapped before the old one is stopped, so the old engine's disconnected
// report no longer matches and is not taken for a drop. When both profiles use one engine it is
// left running, as between wireguard and amneziaWg.
void ConnectionManager::takeOver(const Up& up)
{
    TunnelEngine* replaced = std::exchange(_liveEngine, up.engine);
    _activeProfile = up.profile;
    if (up.profile)
        qCInfo(lcConnection).noquote() << "Transport applied: " + up.profile->label();
    // The transport it replaces must not keep a tunnel, a core or the system proxy.
    if (replaced && replaced != up.engine)
        _tasks.start(tearDown(replaced));
}

ConnectionState::Patch ConnectionManager::shownFor(const Up& up) const
{
    // Without a profile only the protocol is filled in, since the tunnel address comes from the
    // profile.
    ConnectionState::Patch patch{.protocol = up.protocol};
    if (up.profile)
        patch.tunnelIp = withoutHostPrefix(up.profile->clientTunnelIp);
    return patch;
}

// ---- connect and disconnect ----

QCoro::Task<Result<void>> ConnectionManager::connect(QString deviceId, bool killSwitch, QString publicKey,
                                                     std::optional<QString> preferredCountry,
                                                     std::optional<QString> preferredServerId)
{
    // Checked before anything changes, so a refused call leaves a running connection as it was.
    if (!_auth.isAuthenticated())
        co_return Failure{AppError{QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sesión expirada. Inicia sesión de nuevo."), {}}};
    // A connection still up, or a bring-up still winding down, must not share the engines with this one.
    const bool earlierWork = _liveEngine || _strategy || _winding->running > 0;
    // Has to come before the dispatch, whose context reads it; forgetting the old hold keeps an
    // earlier failure out of this connection.
    _recovery.setKillSwitch(killSwitch);
    _recovery.forget();
    // Kept for disconnect, which tells the backend nothing without a device id.
    _deviceId = deviceId;
    dispatch(ConnectionEvent::connectRequested);
    _liveEngine = nullptr;
    _strategy.reset();
    _activeProfile.reset();
    // The operation begins after the dispatch, because an effect of that transition can cancel the
    // current operation and would hit this one.
    co_return co_await runConnect(beginOperation(), earlierWork, std::move(deviceId), std::move(publicKey),
                                  std::move(preferredCountry), std::move(preferredServerId));
}

QCoro::Task<Result<void>> ConnectionManager::runConnect(std::shared_ptr<ConnectionOperation> op, bool earlierWork,
                                                        QString deviceId, QString publicKey,
                                                        std::optional<QString> preferredCountry,
                                                        std::optional<QString> preferredServerId)
{
    // After every wait: a cancelled operation returns at once and touches nothing here.
    if (earlierWork) {
        // False says that the wait was cancelled, not that an engine failed to stop.
        const bool down = co_await unlessCancelled(op->token(), _resolver.disconnectAll());
        if (!down)
            co_return Failure{cancelledError()};
        const bool settled = co_await settle(*op);
        if (!settled)
            co_return Failure{cancelledError()};
    }
    // This call decides whether the connection is allowed at all: its refusal ends the attempt.
    // Its config is used only if the multi-profile call below fails.
    const std::optional<Result<ConnectionConfig>> legacy = co_await unlessCancelled(
        op->token(),
        guarded(_repository.connect(QStringLiteral("auto"), deviceId, preferredCountry, preferredServerId, publicKey)));
    if (!legacy)
        co_return Failure{cancelledError()};
    if (legacy->isFailure()) {
        endOperation(op);
        dispatch(ConnectionEvent::backendRefused, {}, legacy->error());
        co_return Failure{legacy->error()};
    }
    const std::optional<Result<MultiProfileConnectResponse>> multi =
        co_await unlessCancelled(op->token(), guarded(_repository.connectMultiProfile(QStringLiteral("auto"), deviceId,
                                                                                      preferredCountry,
                                                                                      preferredServerId, publicKey)));
    if (!multi)
        co_return Failure{cancelledError()};
    // A failed multi-profile call is not an error for the user, because the single config already
    // in hand can still connect.
    if (multi->isSuccess()) {
        _strategy = std::make_unique<ProfileConnectionStrategy>(multi->data(), _multiNegotiator, _resolver);
    } else {
        qCInfo(lcConnection).noquote() << "Multi-profile unavailable (" + multi->error().code + "), using the single config";
        _strategy = std::make_unique<LegacyConnectionStrategy>(legacy->data(), _negotiator);
    }
    // The strategy is stored before this event, since the context derives from it whether profiles
    // exist.
    dispatch(ConnectionEvent::pathChosen, _strategy->negotiating());
    if (!co_await passGate(*op, _strategy->servers()))
        co_return Failure{cancelledError()};
    // The token goes to both sides: the strategy can use it to stop its attempt, and bringUp uses
    // it to stop waiting.
    const std::optional<Result<Up>> up = co_await bringUp(*op, _strategy->connect(op->token()));
    if (!up)
        co_return Failure{cancelledError()};
    endOperation(op);
    if (up->isFailure()) {
        dispatch(ConnectionEvent::operationFailed, {}, up->error());
        co_return Failure{up->error()};
    }
    // Must precede the dispatch: the published state reads the live engine, monitoring reads the
    // active profile, and the traffic watch follows the engine.
    takeOver(up->data());
    ConnectionState::Patch shown = shownFor(up->data());
    // Start time and profile list are filled in only here. Reconnects and switches do not send
    // them.
    shown.connectedAt = _clock.now();
    shown.availableProfiles = _strategy->profiles();
    dispatch(ConnectionEvent::operationSucceeded, std::move(shown));
    co_return Success();
}

QCoro::Task<> ConnectionManager::disconnect()
{
    dispatch(ConnectionEvent::disconnectRequested);
    // Cleared before the engines stop, so their disconnected reports are not handled as an
    // unexpected drop.
    _liveEngine = nullptr;
    co_await runDisconnect(beginOperation());
}

QCoro::Task<> ConnectionManager::runDisconnect(std::shared_ptr<ConnectionOperation> op)
{
    // Local teardown first: engines, proxy and core go down whatever the backend does.
    const bool down = co_await unlessCancelled(op->token(), _resolver.disconnectAll());
    if (!down)
        co_return;
    // Stopping the engines does not end a cancelled bring-up that is still winding down, so the
    // teardown waits for that too.
    const bool settled = co_await settle(*op);
    if (!settled)
        co_return;
    // Read after the engines have stopped, never from a copy taken before.
    if (_state.connectionId && _deviceId) {
        // The reply is ignored and the wait is bounded: the tunnel is already down, so a slow or
        // failing backend can only delay the end, not prevent it.
        co_await _clock.withTimeout(guarded(_repository.disconnect(*_state.connectionId, *_deviceId)),
                                    backendDisconnectLimit, op->token());
        // A connect pressed meanwhile owns the state now.
        if (op->cancelled())
            co_return;
    }
    endOperation(op);
    dispatch(ConnectionEvent::teardownDone);
}

// ---- recovery ----

QCoro::Task<> ConnectionManager::runReconnect(std::shared_ptr<ConnectionOperation> op)
{
    // Without a strategy there is nothing to dial. The operation still has to be ended, or live
    // engine reports would stay muted.
    if (!_strategy) {
        endOperation(op);
        co_return;
    }
    qCInfo(lcConnection) << "Reconnecting";
    update({.status = TunnelStatus::reconnecting, .negotiationMessage = QStringLiteral("Reconectando...")});
    if (!co_await passGate(*op, _strategy->servers()))
        co_return;
    const std::optional<Result<Up>> up = co_await bringUp(*op, _strategy->reconnect(op->token()));
    if (!up)
        co_return;
    endOperation(op);
    if (up->isFailure()) {
        // Goes through the table, which knows from the context whether the kill switch holds and
        // the failure should lead to another retry.
        dispatch(ConnectionEvent::operationFailed, {}, up->error());
        co_return;
    }
    takeOver(up->data());
    dispatch(ConnectionEvent::operationSucceeded, shownFor(up->data()));
}

QCoro::Task<> ConnectionManager::runTransportSwitch(std::shared_ptr<ConnectionOperation> op)
{
    if (!_strategy) {
        endOperation(op);
        co_return;
    }
    // The current profile tells the strategy which transport is being left. Its engine stays live
    // until takeOver replaces it.
    const std::optional<Result<Up>> up = co_await bringUp(*op, _strategy->switchTransport(_activeProfile, op->token()));
    if (!up)
        co_return;
    endOperation(op);
    if (up->isFailure()) {
        dispatch(ConnectionEvent::operationFailed, {}, up->error());
        co_return;
    }
    takeOver(up->data());
    dispatch(ConnectionEvent::operationSucceeded, shownFor(up->data()));
}

QCoro::Task<Result<void>> ConnectionManager::switchToProtocol(VpnProtocol protocol, bool pin)
{
    // No strategy and a strategy without profiles are answered alike, before any event, so the
    // phase does not move.
    const QList<ConnectionProfile> profiles = _strategy ? _strategy->profiles() : QList<ConnectionProfile>();
    if (profiles.isEmpty())
        co_return Failure{AppError{QStringLiteral("NO_MULTI_PROFILE"),
                                   QStringLiteral("El cambio manual de protocolo no está disponible."), {}}};
    // Also checked before the event: with only wireguard profiles offered, a request for amneziaWg
    // fails here and the running connection is not disturbed.
    if (std::none_of(profiles.cbegin(), profiles.cend(),
                     [&](const ConnectionProfile& p) { return p.vpnProtocol() == protocol; }))
        co_return Failure{AppError{QStringLiteral("PROTOCOL_NOT_AVAILABLE"),
                                   QStringLiteral("El protocolo seleccionado no está disponible."),
                                   Json{{"protocol", vpnProtocolName(protocol).toStdString()}}}};
    dispatch(ConnectionEvent::protocolSwitchRequested);
    co_return co_await runProtocolSwitch(beginOperation(), protocol, pin);
}

QCoro::Task<Result<void>> ConnectionManager::runProtocolSwitch(std::shared_ptr<ConnectionOperation> op,
                                                               VpnProtocol protocol, bool pin)
{
    // A reconnect or switch it overtook ends first; the current transport stays up meanwhile.
    const bool settled = co_await settle(*op);
    // The strategy is tested again because the connection may have been reset during the wait.
    if (!settled || !_strategy)
        co_return Failure{cancelledError()};
    std::optional<QCoro::Task<Result<Up>>> negotiation = _strategy->switchToProtocol(protocol, op->token());
    if (!negotiation)
        co_return Failure{cancelledError()};
    const std::optional<Result<Up>> up = co_await bringUp(*op, std::move(*negotiation));
    if (!up)
        co_return Failure{cancelledError()};
    endOperation(op);
    if (up->isFailure()) {
        dispatch(ConnectionEvent::operationFailed, {}, up->error());
        co_return Failure{up->error()};
    }
    // Set only after success, so a failed switch keeps the earlier pin, and before the dispatch,
    // because the context and startMonitoring both read it. A switch without pin removes an
    // earlier one.
    _pinnedProtocol = pin ? std::optional(protocol) : std::nullopt;
    takeOver(up->data());
    // Removing the pin needs its own flag, since an unset field in a patch cannot say whether to
    // clear the value or leave it.
    ConnectionState::Patch shown = shownFor(up->data());
    if (pin)
        shown.pinnedProtocol = protocol;
    else
        shown.clearPinnedProtocol = true;
    dispatch(ConnectionEvent::operationSucceeded, std::move(shown));
    co_return Success();
}

void ConnectionManager::setKillSwitchEnabled(bool enabled)
{
    // Applied before the event so that the context already sees the new setting. The error held
    // from the last failed reconnect, if there is one, travels along as the cause.
    _recovery.setKillSwitch(enabled);
    // A hold waiting for its next retry has nothing left to hold for; a retry already running
    // ends as failed on its own.
    if (!enabled)
        dispatch(ConnectionEvent::killSwitchOff, {}, _recovery.heldError().value_or(unexpectedFailure()));
}

// ---- status poll ----

void ConnectionManager::startStatusPolling()
{
    _statusPollTimer = ScopedTimer(_clock, statusPollInterval, true,
                                   [this] { _tasks.start(checkConnectionStatus(_tasks.token())); });
}

// Ends the connection only on a clear answer from the backend, either a successful reply with
// connected false or one of three error codes.
QCoro::Task<> ConnectionManager::checkConnectionStatus(CancelToken cancel)
{
    if (!tunnelIsUp(_state.status))
        co_return;
    const std::optional<Result<ConnectionStatus>> status = co_await unlessCancelled(cancel, guarded(_repository.getStatus()));
    // Tested a second time because the tunnel may have gone down while the request was out; an old
    // answer must not disconnect anything then.
    if (!status || !tunnelIsUp(_state.status))
        co_return;
    if (status->isSuccess()) {
        if (status->data().connected)
            co_return;
        qCWarning(lcConnection) << "The backend no longer sees this connection — forcing disconnect";
        co_await forceDisconnect(cancel);
        co_return;
    }
    const QString code = status->error().code;
    // Other codes keep the tunnel up. INTERNAL_ERROR from an unreadable reply, or CONNECTION_ERROR
    // from an exception, says nothing about the session, and the next poll asks again.
    if (code == QLatin1String("FORBIDDEN") || code == QLatin1String("NOT_FOUND") || code == QLatin1String("UNAUTHORIZED")) {
        qCWarning(lcConnection).noquote() << QStringLiteral("Dispositivo revocado/expirado (%1) — forzando disconnect").arg(code);
        co_await forceDisconnect(cancel);
        co_return;
    }
    qCDebug(lcConnection).noquote() << QStringLiteral("Status check transitorio (%1) — se mantiene la conexión").arg(code);
}

QCoro::Task<> ConnectionManager::forceDisconnect(CancelToken cancel)
{
    const bool done = co_await unlessCancelled(cancel, disconnect());
    // A connect started during the teardown moves the phase away from idle, and the revoked error
    // must not land on that new connection.
    if (!done || _phase != ConnectionPhase::idle)
        co_return;
    // Written after the disconnect has finished, because the state reset at its end would wipe an
    // error set earlier.
    update({.error = AppError{QStringLiteral("SESSION_REVOKED"),
                              QStringLiteral("Tu sesión fue revocada o expiró. Vuelve a iniciar sesión."), {}}});
}

// ---- monitoring ----

void ConnectionManager::startMonitoring()
{
    // The health check needs the profile's host and the upgrade loop needs a profile to compare
    // with, so a connection without one gets neither.
    if (!_strategy || !_activeProfile)
        return;
    if (const std::optional<HealthCheckConfig> health = _strategy->healthCheck())
        _healthMonitor.startMonitoring(*health, _activeProfile->host());
    // A pinned protocol is still health-checked, but no better transport is looked for.
    if (!_pinnedProtocol)
        startUpgradeLoop();
}

void ConnectionManager::stopMonitoring()
{
    _healthMonitor.stopMonitoring();
    _multiNegotiator.stopUpgradeLoop();
}

void ConnectionManager::startUpgradeLoop()
{
    if (!_autoUpgradeTransport || !_strategy || !_activeProfile)
        return;
    // The callback captures this manager, so the loop must be stopped before the manager goes; the
    // destructor does that.
    _multiNegotiator.startUpgradeLoop(_strategy->profiles(), *_activeProfile,
                                      [this](ConnectionProfile upgraded) { onUpgradeFound(std::move(upgraded)); });
}

void ConnectionManager::setAutoUpgradeTransport(bool enabled)
{
    if (enabled == _autoUpgradeTransport)
        return;
    _autoUpgradeTransport = enabled;
    // Switching off stops a running loop at once. Switching on starts one only on a settled,
    // unpinned connection; during an operation the stored flag is enough, as startMonitoring
    // consults it later.
    if (!enabled)
        _multiNegotiator.stopUpgradeLoop();
    else if ((_phase == ConnectionPhase::connected || _phase == ConnectionPhase::degraded) && !_pinnedProtocol
             && !_operation)
        startUpgradeLoop();
}

// ---- events ----

void ConnectionManager::onTunnelStatusChanged(TunnelEngine* engine, TunnelStatus status)
{
    // Attempts report to the operation or trial that made them, never to the connection.
    if (engine != _liveEngine || _operation || _multiNegotiator.isTrying(engine))
        return;
    onLiveStatus(status);
}

void ConnectionManager::onTrialTornDown(TunnelEngine* engine)
{
    // The failed upgrade ran on the engine carrying the connection (wireguard and amneziaWg
    // share one): the tunnel it replaced is gone too.
    if (engine == _liveEngine && !_operation)
        onLiveStatus(TunnelStatus::disconnected);
}

void ConnectionManager::onLiveStatus(TunnelStatus status)
{
    if (status == TunnelStatus::disconnected || status == TunnelStatus::failed) {
        // Affects the log only. What happens after the drop is decided by the table from the event
        // below.
        if (_recovery.holds() && (_phase == ConnectionPhase::connected || _phase == ConnectionPhase::offline))
            qCWarning(lcConnection).noquote()
                << QStringLiteral("Kill switch ON: unexpected tunnel drop (%1) — staying protected and reconnecting instead of going open")
                       .arg(tunnelStatusText(status));
        dispatch(status == TunnelStatus::failed ? ConnectionEvent::tunnelFailed : ConnectionEvent::tunnelDropped);
        return;
    }
    // Other statuses bypass the table and are shown as reported, but only while connected, so they
    // cannot overwrite what another phase shows.
    if (_phase == ConnectionPhase::connected)
        update({.status = status});
}

void ConnectionManager::onStatsUpdated(TunnelEngine* engine, const ByteStats& stats)
{
    // Counters from an engine being tried, or from the old one during an operation, would mix into
    // the figures shown for this connection.
    if (engine == _liveEngine && !_operation)
        update({.stats = stats});
}

void ConnectionManager::onNegotiationMessage(const QString& text) { update({.negotiationMessage = text}); }

void ConnectionManager::onConnectivityChanged(const QStringList& kinds)
{
    // "none" anywhere in the list counts as lost. An empty list, or one with just "wifi", counts
    // as back.
    dispatch(kinds.contains(QStringLiteral("none")) ? ConnectionEvent::networkLost : ConnectionEvent::networkBack);
}

void ConnectionManager::onHealthStatus(const TransportHealthStatus& health)
{
    // A report can arrive after the phase has moved on, for instance during a reconnect, and must
    // not start a second recovery.
    if (health.isHealthy || (_phase != ConnectionPhase::connected && _phase != ConnectionPhase::degraded))
        return;
    // The pin wins over the health check: the connection stays on the chosen protocol, and the
    // failure is only logged.
    if (_pinnedProtocol) {
        qCWarning(lcConnection).noquote()
            << QStringLiteral("Health check unhealthy but protocol is pinned (%1) - auto-fallback suppressed")
                   .arg(vpnProtocolText(*_pinnedProtocol));
        return;
    }
    qCWarning(lcConnection).noquote()
        << QStringLiteral("Health check unhealthy: %1 consecutive failures - initiating transport switch")
               .arg(health.consecutiveFailures);
    dispatch(ConnectionEvent::unhealthy);
}

void ConnectionManager::onUpgradeFound(ConnectionProfile profile)
{
    // Stored before the event, because the effect that applies or discards the upgrade takes it
    // from this member.
    _upgrade = std::move(profile);
    dispatch(ConnectionEvent::upgradeFound);
}

// ---- traffic ----

void ConnectionManager::followTraffic()
{
    // The pending recovery is meant for a degraded connection only; left running, it would
    // reconnect one that has recovered or ended.
    if (_phase != ConnectionPhase::degraded)
        _signalRecoveryTimer.cancel();
    const bool carrying = _phase == ConnectionPhase::connected || _phase == ConnectionPhase::degraded;
    if (!carrying || !_liveEngine) {
        if (_traffic.isWatching())
            _traffic.stop();
        return;
    }
    // Watching starts again only when the engine differs, so the many dispatches on one connection
    // do not restart the measurement.
    if (_traffic.engine() != _liveEngine)
        _traffic.watch(_liveEngine);
}

void ConnectionManager::onTrafficSignal(TrafficMonitor::Signal signal)
{
    if (signal == TrafficMonitor::Signal::lost) {
        // Warns only on the way out of connected, so repeated lost signals while degraded do not
        // fill the log. The event is dispatched each time.
        if (_phase == ConnectionPhase::connected)
            qCWarning(lcConnection).noquote()
                << "No traffic crosses the tunnel ("
                       + (_activeProfile ? _activeProfile->label() : vpnProtocolText(_state.protocol.value_or(VpnProtocol::wireguard)))
                       + ") — degraded, retrying";
        dispatch(ConnectionEvent::signalLost);
        return;
    }
    // Logged only when there was a loss to recover from; the event itself goes to the table in any
    // phase.
    if (_phase == ConnectionPhase::degraded)
        qCInfo(lcConnection) << "Traffic crosses the tunnel again";
    dispatch(ConnectionEvent::signalBack);
}

void ConnectionManager::checkTunnelNow() { dispatch(ConnectionEvent::woke); }

void ConnectionManager::onNetworkPathChanged() { dispatch(ConnectionEvent::pathChanged); }

} // namespace lumora
