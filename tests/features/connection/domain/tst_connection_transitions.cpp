// The connection's transition table: every phase against the events that matter to it, with the
// kill switch on and off. Cells not listed must change nothing.
#include "features/connection/domain/connection_transitions.h"
#include "test_program.h"

#include <QtTest>

using namespace lumora;
using Phase = ConnectionPhase;
using Event = ConnectionEvent;

// Checks nextTransition() cell by cell. rules() lists the cells that do something, table_data()
// turns them into test rows and then sweeps 13 phases by 21 events by two kill switch settings,
// 546 cells, adding an ignored row for each one not listed. table() calls the function once per
// row and compares the whole Transition. Two further tests cover contexts outside this grid and
// chains of several events. Rows share no state: each brings its own phase, event and context. The
// metatype declarations let these types travel through QtTest's data columns.
Q_DECLARE_METATYPE(lumora::ConnectionPhase)
Q_DECLARE_METATYPE(lumora::ConnectionEvent)
Q_DECLARE_METATYPE(lumora::TransitionContext)
Q_DECLARE_METATYPE(lumora::Transition)

namespace {
// The sweep in table_data() knows only the phases named here, so a new phase must be added by hand
// or its cells go unchecked.
const QList<Phase> everyPhase{Phase::idle,         Phase::connecting,         Phase::negotiating,
                              Phase::connected,    Phase::offline,            Phase::reconnecting,
                              Phase::holding,      Phase::switchingTransport, Phase::switchingProtocol,
                              Phase::disconnecting, Phase::failed,            Phase::lost,
                              Phase::degraded};
// The same holds for events: one left out of this list gets no ignored rows.
const QList<Event> everyEvent{Event::connectRequested,  Event::disconnectRequested, Event::protocolSwitchRequested,
                              Event::backendRefused,    Event::pathChosen,          Event::operationSucceeded,
                              Event::operationFailed,   Event::teardownDone,        Event::tunnelDropped,
                              Event::tunnelFailed,      Event::networkLost,         Event::networkBack,
                              Event::unhealthy,         Event::upgradeFound,        Event::retryDue,
                              Event::killSwitchOff,     Event::signalLost,          Event::signalBack,
                              Event::signalRecoveryDue, Event::woke,                Event::pathChanged};

// The table runs on `off` and `on` alone, which differ only in the kill switch. Both are unpinned
// and have profiles, so rows that depend on those two fields hold only for that setting.
const TransitionContext off{.killSwitch = false, .pinned = false, .profiles = true};
const TransitionContext on{.killSwitch = true, .pinned = false, .profiles = true};
// These two contexts leave the grid and are used in contextMatters() only.
const TransitionContext pinnedOn{.killSwitch = true, .pinned = true, .profiles = true};
const TransitionContext legacyOff{.killSwitch = false, .pinned = false, .profiles = false};

// Both texts go with the same status, so only the message tells a first reconnect from a hold that
// waits for its next try.
const Shown reconnectingProtected{TunnelStatus::reconnecting, QStringLiteral("Conexión protegida: reconectando...")};
const Shown retryingProtected{TunnelStatus::reconnecting, QStringLiteral("Conexión protegida: reintentando...")};

// Phase, event and context together are the key that listed() looks up; `expected` is no part of
// it.
struct Row {
    Phase phase;
    Event event;
    TransitionContext context;
    Transition expected;
};

// The cells that do something. Everything else stays where it is.
QList<Row> rules()
{
    // A key should appear once: two rows for one cell would both run, and if they disagreed one
    // would have to fail.
    QList<Row> rows;
    // Effects are a list, so their order belongs to the expected value: whatever may still be
    // running is stopped before the new operation starts.
    const QList<Effect> connecting{Effect::cancelOperation, Effect::cancelRetry, Effect::stopMonitoring,
                                   Effect::stopPolling, Effect::startConnect};
    const QList<Effect> disconnecting{Effect::cancelOperation, Effect::cancelRetry, Effect::stopMonitoring,
                                      Effect::stopPolling, Effect::startDisconnect};
    // No stopPolling here, unlike the two lists above. Polling runs on through a protocol switch,
    // which is why its success further down starts monitoring only.
    const QList<Effect> protocolSwitch{Effect::cancelOperation, Effect::cancelRetry, Effect::stopMonitoring,
                                       Effect::startProtocolSwitch};
    for (const Phase phase : everyPhase) {
        for (const TransitionContext& c : {off, on}) {
            // A connect or a disconnect wins in every phase, whatever runs.
            rows << Row{phase, Event::connectRequested, c,
                        {Phase::connecting, connecting, Shown{TunnelStatus::connecting, std::nullopt}}};
            // This includes idle: a disconnect there still passes through disconnecting and
            // returns to idle on teardownDone.
            rows << Row{phase, Event::disconnectRequested, c,
                        {Phase::disconnecting, disconnecting, Shown{TunnelStatus::disconnecting, std::nullopt}}};
            // In idle and disconnecting the request falls to the ignored rows. Failed, lost and
            // holding do accept it, so 11 of the 13 phases get this row.
            if (phase != Phase::idle && phase != Phase::disconnecting)
                rows << Row{phase, Event::protocolSwitchRequested, c,
                            {Phase::switchingProtocol, protocolSwitch,
                             Shown{TunnelStatus::reconnecting, QStringLiteral("Cambiando de protocolo...")}}};
            // A late upgrade outside a steady connection is not wanted.
            if (phase != Phase::connected && phase != Phase::degraded)
                rows << Row{phase, Event::upgradeFound, c, {phase, {Effect::discardUpgrade}, std::nullopt}};
        }
    }
    for (const TransitionContext& c : {off, on}) {
        // An empty message inside Shown still sets a new status, while std::nullopt in place of
        // Shown means the transition gives nothing new to show.
        rows << Row{Phase::connecting, Event::backendRefused, c, {Phase::failed, {}, Shown{TunnelStatus::failed, {}}}};
        rows << Row{Phase::connecting, Event::pathChosen, c, {Phase::negotiating, {}, Shown{TunnelStatus::negotiating, {}}}};
        // Success and failure count from connecting as well, so neither has to wait for a
        // pathChosen.
        for (const Phase first : {Phase::connecting, Phase::negotiating}) {
            rows << Row{first, Event::operationSucceeded, c,
                        {Phase::connected, {Effect::startPolling, Effect::startMonitoring}, Shown{TunnelStatus::connected, {}}}};
            // A first connect that fails is no loss: nothing to hold on to.
            rows << Row{first, Event::operationFailed, c, {Phase::failed, {}, Shown{TunnelStatus::failed, {}}}};
        }
        // These phases are entered without stopPolling, so starting it again here would be one
        // start too many. Monitoring was stopped on the way in and has to be started again.
        for (const Phase running : {Phase::reconnecting, Phase::switchingTransport, Phase::switchingProtocol})
            rows << Row{running, Event::operationSucceeded, c,
                        {Phase::connected, {Effect::startMonitoring}, Shown{TunnelStatus::connected, {}}}};
        // A failed protocol switch ends in failed even with the kill switch on, unlike a failed
        // reconnect or transport switch, which then goes to holding.
        rows << Row{Phase::switchingProtocol, Event::operationFailed, c, {Phase::failed, {}, Shown{TunnelStatus::failed, {}}}};
        // Only disconnecting reacts to teardownDone. If a new connect has already moved the phase
        // to connecting, the late event changes nothing and the state is not reset under it.
        rows << Row{Phase::disconnecting, Event::teardownDone, c, {Phase::idle, {Effect::resetState}, std::nullopt}};
        // Going offline has no effects, so monitoring is not stopped yet; the networkBack row
        // below does that before it reconnects.
        rows << Row{Phase::connected, Event::networkLost, c, {Phase::offline, {}, Shown{TunnelStatus::reconnecting, {}}}};
        rows << Row{Phase::offline, Event::networkBack, c,
                    {Phase::reconnecting, {Effect::stopMonitoring, Effect::startReconnect}, std::nullopt}};
        // Switching needs an unpinned connection with profiles, which both contexts of this loop
        // are. contextMatters() has the other cases.
        rows << Row{Phase::connected, Event::unhealthy, c,
                    {Phase::switchingTransport, {Effect::stopMonitoring, Effect::startTransportSwitch},
                     Shown{TunnelStatus::reconnecting, QStringLiteral("Cambiando transporte...")}}};
        rows << Row{Phase::connected, Event::upgradeFound, c, {Phase::connected, {Effect::applyUpgrade}, std::nullopt}};

        // Traffic: a quiet tunnel whose probes fail is shown as such and reconnected past the
        // bound; traffic back, or a transport found that carries it, makes it whole again.
        rows << Row{Phase::connected, Event::signalLost, c,
                    {Phase::degraded, {Effect::refreshPath, Effect::scheduleSignalRecovery},
                     Shown{TunnelStatus::degraded, {}}}};
        // No effect here cancels the recovery scheduled on signalLost. If signalRecoveryDue still
        // comes, it finds the phase connected, where it is ignored.
        rows << Row{Phase::degraded, Event::signalBack, c, {Phase::connected, {}, Shown{TunnelStatus::connected, {}}}};
        rows << Row{Phase::degraded, Event::signalRecoveryDue, c,
                    {Phase::reconnecting, {Effect::stopMonitoring, Effect::startReconnect}, std::nullopt}};
        // Unlike the same event in connected, this also changes phase and status, because the new
        // transport ends the degraded state.
        rows << Row{Phase::degraded, Event::upgradeFound, c,
                    {Phase::connected, {Effect::applyUpgrade}, Shown{TunnelStatus::connected, {}}}};
        rows << Row{Phase::degraded, Event::networkLost, c, {Phase::offline, {}, Shown{TunnelStatus::reconnecting, {}}}};
        rows << Row{Phase::degraded, Event::unhealthy, c,
                    {Phase::switchingTransport, {Effect::stopMonitoring, Effect::startTransportSwitch},
                     Shown{TunnelStatus::reconnecting, QStringLiteral("Cambiando transporte...")}}};
        // Waking up and another network path: the tunnel is looked at at once (its server set
        // again for a new path); a hold retries at once.
        for (const Phase carrying : {Phase::connected, Phase::degraded}) {
            rows << Row{carrying, Event::woke, c, {carrying, {Effect::checkTraffic}, std::nullopt}};
            // networkBack without a networkLost before it is treated as a change of path. In
            // offline the same event starts a reconnect instead.
            for (const Event path : {Event::pathChanged, Event::networkBack})
                rows << Row{carrying, path, c, {carrying, {Effect::refreshPath, Effect::checkTraffic}, std::nullopt}};
        }
        // The pending retry is cancelled first, or it would come due while the reconnect started
        // here is already running.
        for (const Event wake : {Event::woke, Event::pathChanged})
            rows << Row{Phase::holding, wake, c,
                        {Phase::reconnecting, {Effect::cancelRetry, Effect::startReconnect}, std::nullopt}};
    }
    // The ways to lose a live connection, kill switch on: the protected path.
    for (const Phase live : {Phase::connected, Phase::offline, Phase::degraded}) {
        // With the switch on, a drop and a failure lead to the same place; with it off, they part
        // into lost and failed below.
        for (const Event drop : {Event::tunnelDropped, Event::tunnelFailed})
            rows << Row{live, drop, on,
                        {Phase::reconnecting, {Effect::stopMonitoring, Effect::startReconnect}, reconnectingProtected}};
        rows << Row{live, Event::tunnelDropped, off,
                    {Phase::lost, {Effect::stopMonitoring, Effect::tearDown}, Shown{TunnelStatus::disconnected, {}}}};
        rows << Row{live, Event::tunnelFailed, off,
                    {Phase::failed, {Effect::stopMonitoring, Effect::tearDown}, Shown{TunnelStatus::failed, {}}}};
    }
    // Both settings tear down what the failed attempt left. Only the kill switch adds a retry, and
    // with it the way back to reconnecting.
    for (const Phase recovering : {Phase::reconnecting, Phase::switchingTransport}) {
        rows << Row{recovering, Event::operationFailed, on,
                    {Phase::holding, {Effect::tearDown, Effect::scheduleRetry}, retryingProtected}};
        rows << Row{recovering, Event::operationFailed, off,
                    {Phase::failed, {Effect::tearDown}, Shown{TunnelStatus::failed, {}}}};
    }
    // No cancelRetry here: the retry that was scheduled is the one that has just come due.
    rows << Row{Phase::holding, Event::retryDue, on, {Phase::reconnecting, {Effect::startReconnect}, std::nullopt}};
    rows << Row{Phase::holding, Event::networkBack, on,
                {Phase::reconnecting, {Effect::cancelRetry, Effect::startReconnect}, std::nullopt}};
    // Entering the hold already tore the tunnel down, so only the waiting retry is left to cancel.
    for (const TransitionContext& c : {off, on})
        rows << Row{Phase::holding, Event::killSwitchOff, c, {Phase::failed, {Effect::cancelRetry}, Shown{TunnelStatus::failed, {}}}};
    // The hold is also left by a retry or a network report while the switch was just turned off.
    rows << Row{Phase::holding, Event::retryDue, off, {Phase::reconnecting, {Effect::startReconnect}, std::nullopt}};
    rows << Row{Phase::holding, Event::networkBack, off,
                {Phase::reconnecting, {Effect::cancelRetry, Effect::startReconnect}, std::nullopt}};
    return rows;
}

// Names carry the kill switch but not `pinned` or `profiles`, so rows differing only in those
// would share a name. The table has none.
QString rowName(const Row& row)
{
    return QStringLiteral("%1 + %2, kill switch %3")
        .arg(connectionPhaseName(row.phase), connectionEventName(row.event),
             row.context.killSwitch ? QStringLiteral("on") : QStringLiteral("off"));
}

// The context is compared too: a cell listed for one setting only would still get an ignored row
// for the other.
bool listed(const QList<Row>& rows, Phase phase, Event event, const TransitionContext& c)
{
    return std::any_of(rows.cbegin(), rows.cend(), [&](const Row& r) {
        return r.phase == phase && r.event == event && r.context == c;
    });
}

// Effects are printed as their enum numbers, so values 3 and 5 read as [3,5], and a dash means
// nothing is shown. Passing the four texts to one arg() call keeps a percent sign in a message
// from being taken as a placeholder.
QString describe(const Transition& t)
{
    QStringList effects;
    for (const Effect e : t.effects)
        effects << QString::number(int(e));
    return QStringLiteral("%1 [%2] %3 %4")
        .arg(connectionPhaseName(t.phase), effects.join(u','),
             t.shown ? QString::number(int(t.shown->status)) : QStringLiteral("-"),
             t.shown ? t.shown->message.value_or(QString()) : QString());
}
} // namespace

class TestConnectionTransitions : public QObject {
    Q_OBJECT
private slots:
    void table_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<Event>("event");
        QTest::addColumn<TransitionContext>("context");
        QTest::addColumn<Transition>("expected");
        // Built once and used twice, first for the listed rows and then to find the cells that are
        // not listed.
        const QList<Row> rows = rules();
        for (const Row& row : rows)
            QTest::newRow(qPrintable(rowName(row))) << row.phase << row.event << row.context << row.expected;
        // Every other cell: nothing happens.
        for (const Phase phase : everyPhase)
            for (const Event event : everyEvent)
                for (const TransitionContext& c : {off, on})
                    if (!listed(rows, phase, event, c))
                        QTest::newRow(qPrintable(rowName(Row{phase, event, c, {}}) + QStringLiteral(" (ignored)")))
                            << phase << event << c << Transition{phase, {}, std::nullopt};
    }
    void table()
    {
        // Each name must match its column in table_data(), and so must the type.
        QFETCH(Phase, phase);
        QFETCH(Event, event);
        QFETCH(TransitionContext, context);
        QFETCH(Transition, expected);
        const Transition actual = nextTransition(phase, event, context);
        QVERIFY2(actual == expected, qPrintable(describe(actual) + QStringLiteral(" instead of ") + describe(expected)));
    }

    // What depends on more than the kill switch.
    void contextMatters()
    {
        // Pinned: an unhealthy transport is kept.
        QCOMPARE(nextTransition(Phase::connected, Event::unhealthy, pinnedOn), (Transition{Phase::connected, {}, {}}));
        // A single-config connection has no other transport: it reconnects over its chain.
        QCOMPARE(nextTransition(Phase::connected, Event::unhealthy, legacyOff),
                 (Transition{Phase::reconnecting, {Effect::stopMonitoring, Effect::startReconnect}, {}}));
        // ... and is not monitored once up.
        QCOMPARE(nextTransition(Phase::negotiating, Event::operationSucceeded, legacyOff),
                 (Transition{Phase::connected, {Effect::startPolling}, Shown{TunnelStatus::connected, {}}}));
        // Without profiles nothing is started at all: polling was never stopped, and there is no
        // monitoring to resume.
        QCOMPARE(nextTransition(Phase::reconnecting, Event::operationSucceeded, legacyOff),
                 (Transition{Phase::connected, {}, Shown{TunnelStatus::connected, {}}}));
    }

    // With the kill switch on, no way of losing a live connection ends in a phase that needs a
    // press: each leads, through failed recoveries, back to a retry.
    void killSwitchNeverStrandsALostConnection()
    {
        // Of these 12 pairs 9 are losses. The skipped ones are unhealthy while offline, and
        // signalRecoveryDue while connected or offline.
        for (const Event loss : {Event::tunnelDropped, Event::tunnelFailed, Event::unhealthy, Event::signalRecoveryDue}) {
            for (const Phase live : {Phase::connected, Phase::offline, Phase::degraded}) {
                Phase phase = nextTransition(live, loss, on).phase;
                if (phase == live)
                    continue; // an unhealthy report while offline, say, is not a loss
                QVERIFY(phase == Phase::reconnecting || phase == Phase::switchingTransport);
                // Only the first round can begin in switchingTransport. From then on the phases go
                // round from reconnecting to holding and back, so further failures lead nowhere
                // new.
                for (int retry = 0; retry < 3; ++retry) {
                    phase = nextTransition(phase, Event::operationFailed, on).phase;
                    QCOMPARE(phase, Phase::holding);
                    phase = nextTransition(phase, Event::retryDue, on).phase;
                    QCOMPARE(phase, Phase::reconnecting);
                }
                // However many tries have failed, one success is enough to be connected again.
                QCOMPARE(nextTransition(phase, Event::operationSucceeded, on).phase, Phase::connected);
            }
        }
    }
};

LUMORA_TEST_GUILESS_MAIN(TestConnectionTransitions)
#include "tst_connection_transitions.moc"
