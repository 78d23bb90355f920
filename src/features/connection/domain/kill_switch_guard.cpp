/*
 * Turns the user's settings and the connection's status into calls that engage or release the
 * platform's block. The setters and the state handler just record a wish and start converge(),
 * which compares it with what was last applied and loops until no newer wish came in. The list of
 * endpoints to let through is built by policy() from the servers and the backend, with looked-up
 * addresses kept for later. Since this object may be destroyed during any wait, the coroutines
 * hold a QPointer to it and test that before touching members again.
 */
#include "features/connection/domain/kill_switch_guard.h"

#include "core/network/host_lookup.h"
#include "features/connection/domain/connection_manager.h"

#include <QCoroSignal>
#include <QLoggingCategory>

namespace lumora {

Q_LOGGING_CATEGORY(lcKillSwitchGuard, "lumora.killswitch.guard")

KillSwitchGuard::KillSwitchGuard(KillSwitch& killSwitch, ConnectionManager& manager, QString backendHost,
                                 quint16 backendPort, QObject* parent)
    : QObject(parent), _killSwitch(killSwitch), _backendHost(std::move(backendHost)), _backendPort(backendPort)
{
    // The signal reports later changes only, so the state the manager already has is read once by
    // hand.
    connect(&manager, &ConnectionManager::stateChanged, this, &KillSwitchGuard::onState);
    onState(manager.currentState());
}

void KillSwitchGuard::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    _tasks.start(converge());
}

void KillSwitchGuard::setAllowLocalNetwork(bool allowed)
{
    if (allowed == _allowLocalNetwork)
        return;
    _allowLocalNetwork = allowed;
    _tasks.start(converge());
}

// The new list replaces the old one and stays for later changes of the block. With no block
// wanted, it is merely remembered until one is.
QCoro::Task<> KillSwitchGuard::allowTransports(QList<KillSwitchEndpoint> servers)
{
    _servers = std::move(servers);
    co_await converge();
}

QCoro::Task<> KillSwitchGuard::release()
{
    _wantsConnection = false;
    // Must be cleared before converge(), which otherwise leaves an earlier run's block in place.
    _leftover = false;
    co_await converge();
}

QCoro::Task<> KillSwitchGuard::adoptLeftover()
{
    QPointer<KillSwitchGuard> self(this);
    const bool engaged = co_await _killSwitch.isEngaged();
    // Checked after the wait, since a connect may have started or finished a change of the block
    // meanwhile; its result must not be overwritten with the unknown one.
    if (!self || !engaged || _converging || _applied)
        co_return;
    qCInfo(lcKillSwitchGuard) << "a block from an earlier run is in place";
    // Its content is unknown: a connect replaces it, the user's release lifts it.
    _applied = KillSwitchPolicy{};
    _leftover = true;
    setBlocked(true);
}

void KillSwitchGuard::onState(const ConnectionState& state)
{
    // Starts from the present wish so that a status which decides nothing, such as failed, keeps
    // it.
    bool wants = _wantsConnection;
    switch (state.status) {
    case TunnelStatus::connecting:
    case TunnelStatus::negotiating:
    case TunnelStatus::connected:
    case TunnelStatus::degraded:
    case TunnelStatus::reconnecting:
        wants = true;
        break;
    case TunnelStatus::disconnecting:
    case TunnelStatus::disconnected:
        wants = false;
        break;
    case TunnelStatus::failed:
        // A failed attempt is no deliberate disconnect: the block holds until the user decides.
        break;
    }
    // Moving from connecting to negotiating to connected keeps the wish true and causes no work.
    if (wants == _wantsConnection)
        return;
    _wantsConnection = wants;
    _tasks.start(converge());
}

QCoro::Task<> KillSwitchGuard::converge()
{
    QPointer<KillSwitchGuard> self(this);
    // Set before the test below, so that a change already running sees it and goes round once
    // more.
    _dirty = true;
    if (_converging) {
        // The running change picks this wish up before it settles.
        co_await qCoro(this, &KillSwitchGuard::settled);
        co_return;
    }
    _converging = true;
    while (self && _dirty) {
        // Cleared before the work starts: a wish arriving during one of the waits sets it again
        // and the loop repeats.
        _dirty = false;
        if (!wanted()) {
            // Nothing is in place, or what is there belongs to an earlier run and waits for the
            // user's decision.
            if (!_applied || _leftover)
                continue;
            const Result<void> released = co_await _killSwitch.release();
            if (!self)
                co_return;
            // _applied and _blocked stay as they are, because the block is presumably still there.
            // The next wish tries again; this loop does not.
            if (released.isFailure()) {
                qCWarning(lcKillSwitchGuard).noquote() << "could not release the block:" << released.error().message;
                continue;
            }
            _applied.reset();
            setBlocked(false);
            continue;
        }
        const KillSwitchPolicy next = co_await policy();
        if (!self)
            co_return;
        if (_dirty)
            continue; // the wish changed while names were looked up
        // Looking the names up gave the same policy as before, so the platform is left alone.
        if (_applied == next && _blocked)
            continue;
        const Result<void> engaged = co_await _killSwitch.engage(next);
        if (!self)
            co_return;
        // The record keeps the last policy that was accepted, and blocking() does not claim a
        // block that was refused.
        if (engaged.isFailure()) {
            qCWarning(lcKillSwitchGuard).noquote() << "could not block:" << engaged.error().message;
            continue;
        }
        _applied = next;
        _leftover = false;
        setBlocked(true);
    }
    if (!self)
        co_return;
    _converging = false;
    // Wakes the callers that found a change running and waited for it.
    emit settled();
}

QCoro::Task<KillSwitchPolicy> KillSwitchGuard::policy()
{
    QPointer<KillSwitchGuard> self(this);
    KillSwitchPolicy policy{.allowLocalNetwork = _allowLocalNetwork};
    // A copy, because allowTransports() may replace _servers while a lookup is awaited.
    QList<KillSwitchEndpoint> servers = _servers;
    servers << KillSwitchEndpoint{KillSwitchEndpoint::Protocol::tcp, _backendHost, _backendPort};
    for (const KillSwitchEndpoint& server : std::as_const(servers)) {
        if (server.address.isEmpty())
            continue;
        const QStringList addresses = co_await addressesOf(server.address);
        if (!self)
            co_return policy;
        if (addresses.isEmpty())
            qCWarning(lcKillSwitchGuard) << "a server's name could not be looked up; it stays blocked";
        for (const QString& address : addresses) {
            // Going through text and parse() lets only well-formed endpoints in. Two names that
            // lead to the same address, protocol and port give one entry.
            const Result<KillSwitchEndpoint> endpoint =
                KillSwitchEndpoint::parse(KillSwitchEndpoint{server.protocol, address, server.port}.toText());
            if (endpoint.isSuccess() && !policy.endpoints.contains(endpoint.data())
                && policy.endpoints.size() < KillSwitchPolicy::maxEndpoints)
                policy.endpoints << endpoint.data();
        }
    }
    co_return policy;
}

QCoro::Task<QStringList> KillSwitchGuard::addressesOf(QString host)
{
    if (const auto known = _resolved.constFind(host); known != _resolved.constEnd())
        co_return *known;
    QPointer<KillSwitchGuard> self(this);
    const QStringList addresses = co_await HostLookup::addressesOf(host);
    // An empty answer is not remembered, so a failed lookup is tried again the next time.
    if (self && !addresses.isEmpty())
        _resolved.insert(host, addresses);
    co_return addresses;
}

void KillSwitchGuard::setBlocked(bool blocked)
{
    // Listeners hear of real changes only; engaging a new policy over an old one stays silent.
    if (blocked == _blocked)
        return;
    _blocked = blocked;
    emit blockingChanged(blocked);
}

} // namespace lumora
