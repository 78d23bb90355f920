/*
 * Finds a working transport among several profiles by trying them one at a time in priority order,
 * where a lower number is better. A first negotiation goes through the whole list, while an
 * upgrade tries just the profiles better than the active one. Both use attempt() for a single try
 * and take the engine down themselves when it does not succeed. The upgrade loop repeats such
 * upgrades on a timer, with a growing pause, until one succeeds, nothing better exists or it is
 * stopped. Engines being tried are counted in _trials.
 */
#include "features/connection/domain/multi_transport_negotiator.h"

#include "core/platform/secure_key_storage.h"
#include "core/tunnel/tunnel_engine.h"
#include "core/tunnel/tunnel_engine_resolver.h"
#include "core/utils/task.h"
#include "features/connection/data/multi_profile_connect_response.h"

#include <QLoggingCategory>
#include <QPointer>

namespace lumora {

Q_LOGGING_CATEGORY(lcMulti, "lumora.connection.negotiator")

namespace {
AppError allFailed()
{
    return AppError{QStringLiteral("ALL_TRANSPORTS_FAILED"),
                    QStringLiteral("No se pudo conectar con ningún transporte disponible"), {}};
}

AppError cancelled() { return AppError{QStringLiteral("CONNECTION_CANCELLED"), QStringLiteral("Conexión cancelada."), {}}; }
} // namespace

// The outcome of one try. `error` is filled for failure, which the engine reported, and for error,
// where no configuration could be built; the other kinds leave it empty.
struct MultiTransportNegotiator::Attempt {
    enum class Kind { success, failure, timedOut, error, cancelled };
    Kind kind;
    AppError error;
};

// Marks an engine as under trial for as long as it lives.
class MultiTransportNegotiator::Trial {
public:
    Trial(MultiTransportNegotiator* negotiator, const TunnelEngine* engine) : _negotiator(negotiator), _engine(engine)
    {
        // A count and not a flag, because trials on one engine may overlap: two raise it to 2, the
        // first to end leaves 1, and the entry goes with the second.
        ++_negotiator->_trials[_engine];
    }
    ~Trial()
    {
        // The negotiator may be gone before the coroutine that holds this trial ends; the QPointer
        // is then null and there is nothing to count down.
        if (_negotiator && --_negotiator->_trials[_engine] <= 0)
            _negotiator->_trials.remove(_engine);
    }
    // A copy would count down a second time for one count up.
    Trial(const Trial&) = delete;
    Trial& operator=(const Trial&) = delete;

private:
    QPointer<MultiTransportNegotiator> _negotiator;
    const TunnelEngine* _engine;
};

MultiTransportNegotiator::MultiTransportNegotiator(TunnelEngineResolver& resolver, SecureKeyStorage& keys,
                                                   Clock& clock, QObject* parent)
    : QObject(parent), _resolver(resolver), _keys(keys), _clock(clock)
{
}

MultiTransportNegotiator::~MultiTransportNegotiator() = default;

milliseconds MultiTransportNegotiator::nextBackoff(milliseconds interval)
{
    // Doubles the pause up to the cap: 10 s becomes 20 s, unless longestUpgradeInterval is
    // shorter.
    return std::min(interval * 2, longestUpgradeInterval);
}

// Leaves the engine as it is on a failure, a timeout or a cancellation: disconnecting is the
// caller's part. No member is used after the connect has been awaited.
QCoro::Task<MultiTransportNegotiator::Attempt> MultiTransportNegotiator::attempt(TunnelEngine* engine,
                                                                                 ConnectionProfile profile,
                                                                                 CancelToken cancel)
{
    const std::optional<Result<std::optional<QString>>> key =
        co_await unlessCancelled(cancel, _keys.read(QStringLiteral("wg_private_key")));
    if (!key)
        co_return Attempt{Attempt::Kind::cancelled, {}};
    // A failed read and an absent key are treated alike. Whether the profile can do without one is
    // left to toTunnelConfig(), whose failure ends the attempt before the engine is touched.
    const QString privateKey = key->isSuccess() ? key->data().value_or(QString()) : QString();
    const Result<TunnelConfig> config = profile.toTunnelConfig(privateKey);
    if (config.isFailure())
        co_return Attempt{Attempt::Kind::error, config.error()};
    QCoro::Task<Result<void>> connecting = engine->connect(config.data());
    const std::optional<Result<void>> outcome = co_await _clock.withTimeout(std::move(connecting), attemptLimit, cancel);
    // Whatever the engine managed, a cancelled attempt leaves nothing up.
    if (cancel.isCancelled())
        co_return Attempt{Attempt::Kind::cancelled, {}};
    // Cancellation has been ruled out just above, so an empty outcome is taken as the time limit.
    // In the other order a cancelled attempt would be reported as a timeout.
    if (!outcome)
        co_return Attempt{Attempt::Kind::timedOut, {}};
    if (outcome->isFailure())
        co_return Attempt{Attempt::Kind::failure, outcome->error()};
    co_return Attempt{Attempt::Kind::success, {}};
}

QCoro::Task<Result<ConnectionProfile>> MultiTransportNegotiator::negotiate(QList<ConnectionProfile> profiles,
                                                                           CancelToken cancel)
{
    QPointer<MultiTransportNegotiator> self(this);
    const QList<ConnectionProfile> ordered = sortedByPriority(std::move(profiles));
    // Tested before the first message, so a run cancelled from the start shows nothing.
    if (cancel.isCancelled())
        co_return Failure{cancelled()};
    emit negotiationMessage(QStringLiteral("Negociando transporte..."));
    for (const ConnectionProfile& profile : ordered) {
        if (cancel.isCancelled())
            co_return Failure{cancelled()};
        const QString label = profile.label();
        emit negotiationMessage(QStringLiteral("Intentando %1...").arg(label));
        qCInfo(lcMulti).noquote() << QStringLiteral("Trying transport: %1 (priority %2)").arg(label).arg(profile.priority);
        TunnelEngine* engine = &_resolver.resolve(profile.vpnProtocol());
        // Lives until the end of this round, so the engine still counts as under trial while it is
        // being disconnected below.
        Trial trial(this, engine);
        const Attempt result = co_await attempt(engine, profile, cancel);
        // The negotiator was destroyed during the attempt; neither signals nor members may be used
        // any more.
        if (!self)
            co_return Failure{allFailed()};
        switch (result.kind) {
        case Attempt::Kind::success:
            emit negotiationMessage(QStringLiteral("Conectado via %1").arg(label));
            qCInfo(lcMulti).noquote() << "Connected via " + label;
            co_return Success(profile);
        // This outcome and the next two differ in the log alone: each leaves the switch, takes the
        // engine down and goes on to the next profile.
        case Attempt::Kind::failure:
            qCWarning(lcMulti).noquote() << QStringLiteral("Transport %1 failed: %2").arg(label, result.error.toString());
            break;
        case Attempt::Kind::timedOut:
            qCWarning(lcMulti).noquote() << QStringLiteral("Transport %1 timed out").arg(label);
            break;
        case Attempt::Kind::error:
            qCCritical(lcMulti).noquote() << QStringLiteral("Transport %1 error").arg(label) << result.error.toString();
            break;
        case Attempt::Kind::cancelled:
            qCInfo(lcMulti).noquote() << QStringLiteral("Negotiation cancelled during %1").arg(label);
            // The engine may be half up or even connected by now, so it is taken down before the
            // cancellation is reported.
            co_await engine->disconnect();
            co_return Failure{cancelled()};
        }
        // Awaited before the next round, because the next profile may resolve to the same engine.
        co_await engine->disconnect();
        if (!self)
            co_return Failure{allFailed()};
    }
    // Catches a cancellation that came during the last disconnect, which would otherwise be
    // reported as all transports failing.
    if (cancel.isCancelled())
        co_return Failure{cancelled()};
    emit negotiationMessage(QStringLiteral("No se pudo conectar a ningún transporte"));
    co_return Failure{allFailed()};
}

QCoro::Task<Result<ConnectionProfile>> MultiTransportNegotiator::tryUpgrade(QList<ConnectionProfile> profiles,
                                                                            ConnectionProfile active, CancelToken cancel)
{
    QPointer<MultiTransportNegotiator> self(this);
    QList<ConnectionProfile> better;
    for (const ConnectionProfile& profile : std::as_const(profiles)) {
        // Strictly lower: with priorities 1, 2 and 3 and the active one at 2, only 1 is tried. An
        // equal priority is no upgrade.
        if (profile.priority < active.priority)
            better << profile;
    }
    if (better.isEmpty())
        co_return Failure{AppError{QStringLiteral("NO_UPGRADE_AVAILABLE"),
                                   QStringLiteral("Ya estás usando el mejor transporte disponible"), {}}};
    for (const ConnectionProfile& profile : sortedByPriority(better)) {
        if (cancel.isCancelled())
            co_return Failure{cancelled()};
        qCInfo(lcMulti).noquote() << "Trying upgrade to " + profile.label();
        TunnelEngine* engine = &_resolver.resolve(profile.vpnProtocol());
        {
            // The inner block ends the trial before trialTornDown is emitted, so a listener does
            // not find this trial still counted.
            Trial trial(this, engine);
            const Attempt result = co_await attempt(engine, profile, cancel);
            if (!self)
                co_return Failure{cancelled()};
            if (result.kind == Attempt::Kind::success) {
                qCInfo(lcMulti).noquote() << "Upgraded to " + profile.label();
                co_return Success(profile);
            }
            // Covers a cancelled attempt as well: the engine goes down, the signal is skipped, and
            // the next check for cancellation ends the run.
            co_await engine->disconnect();
            if (!self)
                co_return Failure{cancelled()};
        }
        if (!cancel.isCancelled())
            emit trialTornDown(engine);
    }
    if (cancel.isCancelled())
        co_return Failure{cancelled()};
    co_return Failure{
        AppError{QStringLiteral("UPGRADE_FAILED"), QStringLiteral("No se pudo mejorar el transporte actual"), {}}};
}

void MultiTransportNegotiator::startUpgradeLoop(QList<ConnectionProfile> profiles, ConnectionProfile active,
                                                UpgradeCallback onUpgraded)
{
    // Ends an earlier loop first, so two loops with different active profiles do not run side by
    // side.
    stopUpgradeLoop();
    _upgradeInterval = firstUpgradeInterval;
    scheduleUpgrade(std::move(profiles), std::move(active), std::move(onUpgraded));
}

void MultiTransportNegotiator::stopUpgradeLoop()
{
    // Both are needed: the loop is either waiting for its timer or in the middle of an attempt.
    _upgrades.cancel();
    _upgradeTimer.cancel();
}

void MultiTransportNegotiator::scheduleUpgrade(QList<ConnectionProfile> profiles, ConnectionProfile active,
                                               UpgradeCallback onUpgraded)
{
    const bool anyBetter = std::any_of(profiles.cbegin(), profiles.cend(),
                                       [&](const ConnectionProfile& p) { return p.priority < active.priority; });
    // Already on the best transport: the loop ends here without calling back.
    if (!anyBetter) {
        _upgradeTimer.cancel();
        return;
    }
    // The lists and the callback are captured by value because they are used long after this call
    // has returned. The next timer is set after an attempt has failed, so attempts of one loop do
    // not overlap.
    _upgradeTimer = ScopedTimer(_clock, _upgradeInterval, false, [this, profiles, active, onUpgraded] {
        _upgradeTimer.cancel();
        _upgrades.start(runUpgrade(profiles, active, onUpgraded, _upgrades.token()));
    });
}

QCoro::Task<> MultiTransportNegotiator::runUpgrade(QList<ConnectionProfile> profiles, ConnectionProfile active,
                                                   UpgradeCallback onUpgraded, CancelToken loop)
{
    // Stopped, restarted or gone while the attempt ran: its outcome belongs to nobody (the
    // attempt takes its engine down on its own).
    const std::optional<Result<ConnectionProfile>> upgraded =
        co_await unlessCancelled(loop, tryUpgrade(profiles, active, loop));
    // Returns without calling back or scheduling, so a stopped loop does not revive itself.
    if (!upgraded)
        co_return;
    if (upgraded->isSuccess()) {
        // Success ends the loop. To look for something better still, the owner starts a new one
        // with the new active profile.
        onUpgraded(upgraded->data());
        co_return;
    }
    // Lengthened before scheduling, which reads this member. Repeated failures wait one, two, then
    // four times the first interval, up to the cap.
    _upgradeInterval = nextBackoff(_upgradeInterval);
    scheduleUpgrade(std::move(profiles), std::move(active), std::move(onUpgraded));
}

} // namespace lumora
