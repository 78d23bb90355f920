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

struct MultiTransportNegotiator::Attempt {
    enum class Kind { success, failure, timedOut, error };
    Kind kind;
    TunnelEngine* engine;
    AppError error;
};

MultiTransportNegotiator::MultiTransportNegotiator(TunnelEngineResolver& resolver, SecureKeyStorage& keys,
                                                   Clock& clock, QObject* parent)
    : QObject(parent), _resolver(resolver), _keys(keys), _clock(clock)
{
}

MultiTransportNegotiator::~MultiTransportNegotiator() = default;

milliseconds MultiTransportNegotiator::nextBackoff(milliseconds interval)
{
    return std::min(interval * 2, longestUpgradeInterval);
}

QCoro::Task<MultiTransportNegotiator::Attempt> MultiTransportNegotiator::attempt(ConnectionProfile profile)
{
    TunnelEngine& engine = _resolver.resolve(profile.vpnProtocol());
    const Result<std::optional<QString>> key = co_await _keys.read(QStringLiteral("wg_private_key"));
    const QString privateKey = key.isSuccess() ? key.data().value_or(QString()) : QString();
    const Result<TunnelConfig> config = profile.toTunnelConfig(privateKey);
    if (config.isFailure())
        co_return Attempt{Attempt::Kind::error, &engine, config.error()};
    QCoro::Task<Result<void>> connecting = engine.connect(config.data());
    const std::optional<Result<void>> outcome = co_await _clock.withTimeout(std::move(connecting), attemptLimit);
    if (!outcome)
        co_return Attempt{Attempt::Kind::timedOut, &engine, {}};
    if (outcome->isFailure())
        co_return Attempt{Attempt::Kind::failure, &engine, outcome->error()};
    co_return Attempt{Attempt::Kind::success, &engine, {}};
}

QCoro::Task<Result<ConnectionProfile>> MultiTransportNegotiator::negotiate(QList<ConnectionProfile> profiles)
{
    QPointer<MultiTransportNegotiator> self(this);
    const QList<ConnectionProfile> ordered = sortedByPriority(std::move(profiles));
    emit negotiationMessage(QStringLiteral("Negociando transporte..."));
    for (const ConnectionProfile& profile : ordered) {
        const QString label = profile.label();
        emit negotiationMessage(QStringLiteral("Intentando %1...").arg(label));
        qCInfo(lcMulti).noquote() << QStringLiteral("Trying transport: %1 (priority %2)").arg(label).arg(profile.priority);
        const Attempt result = co_await attempt(profile);
        if (!self)
            co_return Failure{AppError{QStringLiteral("ALL_TRANSPORTS_FAILED"),
                                       QStringLiteral("No se pudo conectar con ningún transporte disponible"), {}}};
        switch (result.kind) {
        case Attempt::Kind::success:
            emit negotiationMessage(QStringLiteral("Conectado via %1").arg(label));
            qCInfo(lcMulti).noquote() << "Connected via " + label;
            co_return Success(profile);
        case Attempt::Kind::failure:
            qCWarning(lcMulti).noquote() << QStringLiteral("Transport %1 failed: %2").arg(label, result.error.toString());
            break;
        case Attempt::Kind::timedOut:
            qCWarning(lcMulti).noquote() << QStringLiteral("Transport %1 timed out").arg(label);
            break;
        case Attempt::Kind::error:
            qCCritical(lcMulti).noquote() << QStringLiteral("Transport %1 error").arg(label) << result.error.toString();
            break;
        }
        co_await result.engine->disconnect();
    }
    emit negotiationMessage(QStringLiteral("No se pudo conectar a ningún transporte"));
    co_return Failure{AppError{QStringLiteral("ALL_TRANSPORTS_FAILED"),
                               QStringLiteral("No se pudo conectar con ningún transporte disponible"), {}}};
}

QCoro::Task<Result<ConnectionProfile>> MultiTransportNegotiator::tryUpgrade(QList<ConnectionProfile> profiles,
                                                                            ConnectionProfile active)
{
    QList<ConnectionProfile> better;
    for (const ConnectionProfile& profile : std::as_const(profiles)) {
        if (profile.priority < active.priority)
            better << profile;
    }
    if (better.isEmpty())
        co_return Failure{AppError{QStringLiteral("NO_UPGRADE_AVAILABLE"),
                                   QStringLiteral("Ya estás usando el mejor transporte disponible"), {}}};
    for (const ConnectionProfile& profile : sortedByPriority(better)) {
        qCInfo(lcMulti).noquote() << "Trying upgrade to " + profile.label();
        const Attempt result = co_await attempt(profile);
        if (result.kind == Attempt::Kind::success) {
            qCInfo(lcMulti).noquote() << "Upgraded to " + profile.label();
            co_return Success(profile);
        }
        co_await result.engine->disconnect();
    }
    co_return Failure{
        AppError{QStringLiteral("UPGRADE_FAILED"), QStringLiteral("No se pudo mejorar el transporte actual"), {}}};
}

void MultiTransportNegotiator::startUpgradeLoop(QList<ConnectionProfile> profiles, ConnectionProfile active,
                                                UpgradeCallback onUpgraded)
{
    stopUpgradeLoop();
    _upgradeInterval = firstUpgradeInterval;
    scheduleUpgrade(std::move(profiles), std::move(active), std::move(onUpgraded));
}

void MultiTransportNegotiator::stopUpgradeLoop()
{
    ++_loop;
    _upgradeTimer.cancel();
}

void MultiTransportNegotiator::scheduleUpgrade(QList<ConnectionProfile> profiles, ConnectionProfile active,
                                               UpgradeCallback onUpgraded)
{
    const bool anyBetter = std::any_of(profiles.cbegin(), profiles.cend(),
                                       [&](const ConnectionProfile& p) { return p.priority < active.priority; });
    if (!anyBetter) {
        _upgradeTimer.cancel();
        return;
    }
    const quint64 loop = _loop;
    _upgradeTimer = ScopedTimer(_clock, _upgradeInterval, false, [this, profiles, active, onUpgraded, loop] {
        _upgradeTimer.cancel();
        spawn(runUpgrade(profiles, active, onUpgraded, loop));
    });
}

QCoro::Task<> MultiTransportNegotiator::runUpgrade(QList<ConnectionProfile> profiles, ConnectionProfile active,
                                                   UpgradeCallback onUpgraded, quint64 loop)
{
    QPointer<MultiTransportNegotiator> self(this);
    const Result<ConnectionProfile> upgraded = co_await tryUpgrade(profiles, active);
    // Stopped or restarted while the attempt ran: its outcome belongs to nobody.
    if (!self || loop != _loop)
        co_return;
    if (upgraded.isSuccess()) {
        co_await onUpgraded(upgraded.data());
        co_return;
    }
    _upgradeInterval = nextBackoff(_upgradeInterval);
    scheduleUpgrade(std::move(profiles), std::move(active), std::move(onUpgraded));
}

} // namespace lumora
