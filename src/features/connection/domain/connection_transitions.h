#pragma once

#include "core/tunnel/tunnel_status.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumora {

// Where the connection stands, as the manager runs it (finer than the status it shows).
enum class ConnectionPhase {
    idle,              // nothing up and nothing wanted: the start, and after a disconnect
    connecting,        // asking the backend
    negotiating,       // the first bring-up over the reply's transports
    connected,
    offline,           // connected, but the machine has no network; the tunnel is left alone
    reconnecting,      // bringing a lost connection up again
    holding,           // kill switch on: the last recovery failed, the next one is due
    switchingTransport, // moving off an unhealthy transport
    switchingProtocol, // the user's choice of protocol
    disconnecting,
    failed,            // an operation failed and nothing retries
    lost,              // the tunnel dropped with the kill switch off
    degraded,          // connected, but no traffic crosses the tunnel (keep last: the names follow this order)
};

enum class ConnectionEvent {
    connectRequested,
    disconnectRequested,
    protocolSwitchRequested,
    backendRefused,     // "/connect" answered with an error
    pathChosen,         // the backend answered; negotiation starts
    operationSucceeded, // the running connect, reconnect or switch brought a transport up
    operationFailed,    // ... and every transport failed
    teardownDone,       // a disconnect has taken everything down
    tunnelDropped,      // the engine carrying the connection went down ("disconnected")
    tunnelFailed,       // ... or reported "failed"
    networkLost,
    networkBack,
    unhealthy,          // the health monitor gave up on the active transport
    upgradeFound,       // the upgrade loop brought a better transport up
    retryDue,           // the hold's retry timer fired
    killSwitchOff,      // the user turned the kill switch off
    signalLost,         // the tunnel is quiet and its probes fail
    signalBack,         // traffic crosses it again
    signalRecoveryDue,  // degraded for the recovery bound
    woke,               // the machine woke from sleep
    pathChanged,        // the default route or an address changed (keep last: the names follow this order)
};

// What the transition needs to know besides the phase.
struct TransitionContext {
    bool killSwitch = false;
    bool pinned = false;
    // A multi-profile connection: health checks, upgrades and switches between transports.
    bool profiles = false;

    bool operator==(const TransitionContext&) const = default;
};

// What the manager does on a transition, in this order.
enum class Effect {
    cancelOperation,     // the running operation ends and changes nothing more
    cancelRetry,         // the hold's pending retry
    stopMonitoring,      // health checks and the upgrade loop
    stopPolling,         // the backend status poll
    tearDown,            // the engines go down (the kill switch's block stays)
    startConnect,
    startDisconnect,
    startReconnect,
    startTransportSwitch,
    startProtocolSwitch,
    applyUpgrade,
    discardUpgrade,      // the upgraded transport goes down again
    scheduleRetry,       // the hold's next attempt in 5 s
    startPolling,
    startMonitoring,     // health checks, and the upgrade loop unless pinned
    resetState,          // the initial state
    checkTraffic,        // look at once whether traffic crosses the tunnel
    refreshPath,         // the tunnel's server is resolved and set again
    scheduleSignalRecovery, // a reconnect once degraded for the recovery bound
};

// The status shown after the transition; none keeps what is shown.
struct Shown {
    TunnelStatus status;
    std::optional<QString> message;

    bool operator==(const Shown&) const = default;
};

struct Transition {
    ConnectionPhase phase;
    QList<Effect> effects;
    std::optional<Shown> shown;

    bool operator==(const Transition&) const = default;
};

// The connection's rules in one place: events in, the next phase and the effects out. Pure.
// An event a phase does not expect changes nothing (the phase stays, no effects).
Transition nextTransition(ConnectionPhase phase, ConnectionEvent event, const TransitionContext& context);

QString connectionPhaseName(ConnectionPhase phase);
QString connectionEventName(ConnectionEvent event);

} // namespace lumora
