/*
 * Works out the connection's next step from the current phase, an event and three flags. The outer
 * switch picks the event, and each case then tests the phase, so one event can mean a retry, a
 * loss or nothing at all. The answer carries the new phase, the effects in the order they are to
 * run, and a status to show when that changes. Nothing is stored or carried out here: the caller
 * keeps the phase and passes it in again with the next event. Small predicates group the phases
 * that react alike, and the name functions turn phases and events into text by position.
 */
#include "features/connection/domain/connection_transitions.h"

#include <iterator>

namespace lumora {

namespace {
using Phase = ConnectionPhase;
using Event = ConnectionEvent;

// The two "protegida" texts go out only on branches that found the kill switch on, so they hold
// true whenever they are shown.
const QString protectedReconnecting = QStringLiteral("Conexión protegida: reconectando...");
const QString protectedRetrying = QStringLiteral("Conexión protegida: reintentando...");
const QString switchingTransport = QStringLiteral("Cambiando transporte...");
const QString switchingProtocol = QStringLiteral("Cambiando de protocolo...");

// The answer to an event that does not matter now: same phase, no effects, and an empty status
// that leaves the shown one alone.
Transition stay(Phase phase) { return {phase, {}, std::nullopt}; }

// A protocol switch is left out on purpose of the result: when it fails the connection goes
// straight to failed, with no hold and no retry, even with the kill switch on.
bool recovering(Phase phase) { return phase == Phase::reconnecting || phase == Phase::switchingTransport; }
// Offline counts as up, because the tunnel was left in place. A drop reported while offline is
// therefore still handled as a loss, while the traffic and health events, which test carrying(),
// are ignored there.
bool up(Phase phase) { return phase == Phase::connected || phase == Phase::offline || phase == Phase::degraded; }
// A tunnel is up and the network is there: traffic should cross it.
bool carrying(Phase phase) { return phase == Phase::connected || phase == Phase::degraded; }

// Every loss of a connection the user still wants ends here: with the kill switch on, a
// protected hold that retries until the server is back; off, the honest lost state.
Transition lose(const TransitionContext& c, TunnelStatus shownWhenOff)
{
    // No teardown on this branch: the old transport is taken down later, and only if the reconnect
    // fails.
    if (c.killSwitch)
        return {Phase::reconnecting,
                {Effect::stopMonitoring, Effect::startReconnect},
                Shown{TunnelStatus::reconnecting, protectedReconnecting}};
    // The status also selects the phase. A tunnelFailed passes failed and ends in Phase::failed; a
    // tunnelDropped passes disconnected and ends in Phase::lost.
    return {shownWhenOff == TunnelStatus::failed ? Phase::failed : Phase::lost,
            {Effect::stopMonitoring, Effect::tearDown},
            Shown{shownWhenOff, std::nullopt}};
}
} // namespace

Transition nextTransition(ConnectionPhase phase, ConnectionEvent event, const TransitionContext& c)
{
    // Each case returns by itself, so no case falls into the next except where two labels share a
    // body. Without a default, a compiler that checks enum switches can point out an event that
    // was added but not handled.
    switch (event) {
    case Event::connectRequested:
        // Accepted in every phase, even when connected or already connecting. The old operation,
        // retry, checks and poll are stopped before startConnect, so the new attempt starts with
        // none of them running.
        return {Phase::connecting,
                {Effect::cancelOperation, Effect::cancelRetry, Effect::stopMonitoring, Effect::stopPolling,
                 Effect::startConnect},
                Shown{TunnelStatus::connecting, std::nullopt}};
    case Event::disconnectRequested:
        return {Phase::disconnecting,
                {Effect::cancelOperation, Effect::cancelRetry, Effect::stopMonitoring, Effect::stopPolling,
                 Effect::startDisconnect},
                Shown{TunnelStatus::disconnecting, std::nullopt}};
    case Event::protocolSwitchRequested:
        // There is nothing to switch when idle and nothing to keep when disconnecting. From
        // failed, lost or holding the request is accepted and acts as a fresh attempt.
        if (phase == Phase::idle || phase == Phase::disconnecting)
            return stay(phase);
        return {Phase::switchingProtocol,
                {Effect::cancelOperation, Effect::cancelRetry, Effect::stopMonitoring, Effect::startProtocolSwitch},
                Shown{TunnelStatus::reconnecting, switchingProtocol}};
    case Event::teardownDone:
        // A connect requested during the disconnect has already moved the phase to connecting. The
        // late teardownDone then ends here, and resetState does not wipe the new attempt.
        if (phase != Phase::disconnecting)
            return stay(phase);
        return {Phase::idle, {Effect::resetState}, std::nullopt};
    case Event::backendRefused:
        if (phase != Phase::connecting)
            return stay(phase);
        return {Phase::failed, {}, Shown{TunnelStatus::failed, std::nullopt}};
    case Event::pathChosen:
        // Late answers from the backend are dropped the same way as above, for instance when the
        // user disconnected while it was being asked.
        if (phase != Phase::connecting)
            return stay(phase);
        return {Phase::negotiating, {}, Shown{TunnelStatus::negotiating, std::nullopt}};
    case Event::operationSucceeded:
        if (phase == Phase::connecting || phase == Phase::negotiating) {
            // The first success starts the status poll. Health checks need several profiles to
            // choose from, so they are added for those connections alone.
            QList<Effect> effects{Effect::startPolling};
            if (c.profiles)
                effects << Effect::startMonitoring;
            return {Phase::connected, effects, Shown{TunnelStatus::connected, std::nullopt}};
        }
        if (recovering(phase) || phase == Phase::switchingProtocol) {
            // The poll is not started here because a loss, a transport switch and a protocol
            // switch do not stop it; stopPolling comes only with a connect or a disconnect
            // request. Monitoring was stopped on the way in and has to be started again.
            QList<Effect> effects;
            if (c.profiles)
                effects << Effect::startMonitoring;
            return {Phase::connected, effects, Shown{TunnelStatus::connected, std::nullopt}};
        }
        return stay(phase);
    case Event::operationFailed:
        if (phase == Phase::connecting || phase == Phase::negotiating || phase == Phase::switchingProtocol)
            return {Phase::failed, {}, Shown{TunnelStatus::failed, std::nullopt}};
        // With the kill switch on this forms a loop: reconnecting fails into holding, retryDue
        // leads back to reconnecting, and the next failure holds again. It ends with a success, a
        // user request or the kill switch being turned off.
        if (recovering(phase)) {
            // What is left of the old transport goes; the block stays while the hold lasts.
            if (c.killSwitch)
                return {Phase::holding,
                        {Effect::tearDown, Effect::scheduleRetry},
                        Shown{TunnelStatus::reconnecting, protectedRetrying}};
            return {Phase::failed, {Effect::tearDown}, Shown{TunnelStatus::failed, std::nullopt}};
        }
        return stay(phase);
    case Event::tunnelDropped:
    case Event::tunnelFailed:
        if (!up(phase))
            return stay(phase);
        return lose(c, event == Event::tunnelFailed ? TunnelStatus::failed : TunnelStatus::disconnected);
    case Event::networkLost:
        if (!carrying(phase))
            return stay(phase);
        // Without effects the engines and the monitoring keep running; networkBack stops the
        // monitoring when it starts the reconnect.
        return {Phase::offline, {}, Shown{TunnelStatus::reconnecting, std::nullopt}};
    case Event::networkBack:
        // No status is given because networkLost already put reconnecting on show.
        if (phase == Phase::offline)
            return {Phase::reconnecting, {Effect::stopMonitoring, Effect::startReconnect}, std::nullopt};
        // The pending retry is dropped since this attempt takes its place.
        if (phase == Phase::holding)
            return {Phase::reconnecting, {Effect::cancelRetry, Effect::startReconnect}, std::nullopt};
        // Another network: the tunnel may now reach its server another way, or not at all.
        if (carrying(phase))
            return {phase, {Effect::refreshPath, Effect::checkTraffic}, std::nullopt};
        return stay(phase);
    case Event::unhealthy:
        // A pinned protocol is the user's choice, so bad health does not move the connection off
        // it.
        if (!carrying(phase) || c.pinned)
            return stay(phase);
        // With a single configuration there is no other transport to move to, so the same one is
        // brought up again. The shown status stays as it was.
        if (!c.profiles)
            return {Phase::reconnecting, {Effect::stopMonitoring, Effect::startReconnect}, std::nullopt};
        return {Phase::switchingTransport,
                {Effect::stopMonitoring, Effect::startTransportSwitch},
                Shown{TunnelStatus::reconnecting, switchingTransport}};
    case Event::upgradeFound:
        // Not the same as stay(): the upgrade has already brought a transport up, and somebody has
        // to take it down again if the connection moved on meanwhile.
        if (!carrying(phase))
            return {phase, {Effect::discardUpgrade}, std::nullopt};
        // The transport found carries traffic: a degraded connection is whole again.
        return {Phase::connected, {Effect::applyUpgrade},
                phase == Phase::degraded ? std::optional(Shown{TunnelStatus::connected, std::nullopt}) : std::nullopt};
    case Event::retryDue:
        if (phase != Phase::holding)
            return stay(phase);
        return {Phase::reconnecting, {Effect::startReconnect}, std::nullopt};
    case Event::killSwitchOff:
        if (phase != Phase::holding)
            return stay(phase);
        // No tearDown is needed, as the failure that led into the hold already asked for it. In
        // other phases the new setting takes effect through the context at the next loss or
        // failure.
        return {Phase::failed, {Effect::cancelRetry}, Shown{TunnelStatus::failed, std::nullopt}};
    case Event::signalLost:
        // A second signalLost while degraded is ignored, so the recovery is not scheduled twice.
        if (phase != Phase::connected)
            return stay(phase);
        return {Phase::degraded, {Effect::refreshPath, Effect::scheduleSignalRecovery},
                Shown{TunnelStatus::degraded, std::nullopt}};
    case Event::signalBack:
        if (phase != Phase::degraded)
            return stay(phase);
        return {Phase::connected, {}, Shown{TunnelStatus::connected, std::nullopt}};
    case Event::signalRecoveryDue:
        // If the signal came back first, the phase is connected again and the timer's event has no
        // effect.
        if (phase != Phase::degraded)
            return stay(phase);
        return {Phase::reconnecting, {Effect::stopMonitoring, Effect::startReconnect}, std::nullopt};
    case Event::woke:
    case Event::pathChanged:
        // A hold retries at once rather than at its timer: the way to the server may be back.
        if (phase == Phase::holding)
            return {Phase::reconnecting, {Effect::cancelRetry, Effect::startReconnect}, std::nullopt};
        if (!carrying(phase))
            return stay(phase);
        // Waking alone gives no sign of a new route, so only the traffic is checked; a changed
        // path also has the server resolved and set again, and that comes first.
        if (event == Event::woke)
            return {phase, {Effect::checkTraffic}, std::nullopt};
        return {phase, {Effect::refreshPath, Effect::checkTraffic}, std::nullopt};
    }
    // Reached only with a value outside the enumerators.
    return stay(phase);
}

QString connectionPhaseName(ConnectionPhase phase)
{
    // Indexed by the enumerator's value, so the order must match the enum: connected is 3 and
    // finds the fourth name. The assertion compares the count alone and does not notice two names
    // that are swapped.
    static const char* const names[] = {"idle",        "connecting",         "negotiating",       "connected",
                                        "offline",     "reconnecting",       "holding",           "switchingTransport",
                                        "switchingProtocol", "disconnecting", "failed",           "lost",
                                        "degraded"};
    static_assert(std::size(names) == std::size_t(ConnectionPhase::degraded) + 1, "a name for every phase");
    return QString::fromLatin1(names[int(phase)]);
}

QString connectionEventName(ConnectionEvent event)
{
    // The same rule as for the phases: a new event goes into the enum and into this table at the
    // same place, before pathChanged.
    static const char* const names[] = {"connectRequested", "disconnectRequested", "protocolSwitchRequested",
                                        "backendRefused",   "pathChosen",          "operationSucceeded",
                                        "operationFailed",  "teardownDone",        "tunnelDropped",
                                        "tunnelFailed",     "networkLost",         "networkBack",
                                        "unhealthy",        "upgradeFound",        "retryDue",
                                        "killSwitchOff",    "signalLost",          "signalBack",
                                        "signalRecoveryDue", "woke",               "pathChanged"};
    static_assert(std::size(names) == std::size_t(ConnectionEvent::pathChanged) + 1, "a name for every event");
    return QString::fromLatin1(names[int(event)]);
}

} // namespace lumora
