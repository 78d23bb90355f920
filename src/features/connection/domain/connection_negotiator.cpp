#include "features/connection/domain/connection_negotiator.h"

#include "core/tunnel/tunnel_engine.h"
#include "features/connection/data/config_cache.h"

#include <QLoggingCategory>
#include <QPointer>

namespace lumora {

Q_LOGGING_CATEGORY(lcNegotiator, "lumora.connection.negotiator")

namespace {
AppError negotiationCancelled()
{
    return AppError{QStringLiteral("CONNECTION_CANCELLED"), QStringLiteral("Conexión cancelada."), {}};
}
} // namespace

ConnectionNegotiator::ConnectionNegotiator(TunnelEngine& engine, ConfigCache& cache, Clock& clock, QObject* parent)
    : QObject(parent), _engine(engine), _cache(cache), _clock(clock)
{
}

ConnectionNegotiator::~ConnectionNegotiator() = default;

// The order here is the order of trial. Custom chains also take their time limits and messages
// from this table. Walking it in full can take 10 + 10 + 15 = 35 seconds of attempts, teardowns
// not counted.
QList<NegotiationStep> ConnectionNegotiator::defaultChain()
{
    return {
        {VpnProtocol::wireguard, milliseconds(10'000), QStringLiteral("Conectando...")},
        {VpnProtocol::amneziaWg, milliseconds(10'000), QStringLiteral("Intentando conexión ofuscada...")},
        {VpnProtocol::websocket, milliseconds(15'000), QStringLiteral("Probando método seguro...")},
    };
}

// Ignores case and accepts two names per protocol; an unknown name gives nullopt, which buildChain
// skips.
std::optional<VpnProtocol> ConnectionNegotiator::protocolFromString(const QString& name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("standard") || n == QLatin1String("wireguard"))
        return VpnProtocol::wireguard;
    if (n == QLatin1String("obfuscated_amnezia") || n == QLatin1String("amneziawg"))
        return VpnProtocol::amneziaWg;
    if (n == QLatin1String("obfuscated_websocket") || n == QLatin1String("websocket"))
        return VpnProtocol::websocket;
    return std::nullopt;
}

// Keeps the caller's order and any duplicates: "websocket", "foo", "wireguard" becomes websocket
// with 15 s, then wireguard with 10 s. No list or an empty one means the defaults, but a list of
// only unknown names gives an empty chain.
QList<NegotiationStep> ConnectionNegotiator::buildChain(const std::optional<QStringList>& names)
{
    const QList<NegotiationStep> defaults = defaultChain();
    if (!names || names->isEmpty())
        return defaults;
    QList<NegotiationStep> chain;
    for (const QString& name : *names) {
        if (const auto protocol = protocolFromString(name)) {
            for (const NegotiationStep& step : defaults) {
                if (step.protocol == *protocol)
                    chain << step;
            }
        }
    }
    return chain;
}

QCoro::Task<Result<VpnProtocol>> ConnectionNegotiator::negotiate(TunnelConfig config,
                                                                 std::optional<QStringList> preferredFallbackChain,
                                                                 CancelToken cancel)
{
    // This object can be destroyed while the coroutine is suspended, so self is tested after an
    // await before members are used again.
    QPointer<ConnectionNegotiator> self(this);
    if (cancel.isCancelled())
        co_return Failure{negotiationCancelled()};
    // A store that cannot be read only means nothing is remembered.
    const Result<std::optional<VpnProtocol>> cached = _cache.getLastSuccessfulProtocol();
    const std::optional<VpnProtocol> last = cached.isSuccess() ? cached.data() : std::nullopt;
    if (last) {
        qCInfo(lcNegotiator).noquote() << "Trying last successful protocol: " + vpnProtocolText(*last);
        emit negotiationMessage(QStringLiteral("Reconectando con protocolo anterior..."));
        // The config is passed by value, so each attempt gets its own copy and later steps still
        // find it intact.
        const Result<void> outcome = co_await tryProtocol(config, *last, cachedProtocolLimit, cancel);
        // With the object gone only locals may be used; even a successful outcome is then returned
        // as a Failure, with an empty error.
        if (!self)
            co_return Failure{outcome.isFailure() ? outcome.error() : AppError{}};
        // Tested before the outcome, so an attempt that succeeded just as the cancel came is not
        // reported as connected.
        if (cancel.isCancelled()) {
            // Whatever the attempt brought up goes down again.
            co_await _engine.disconnect();
            co_return Failure{negotiationCancelled()};
        }
        if (outcome.isSuccess())
            co_return Success(*last);
        qCWarning(lcNegotiator).noquote() << "Last successful protocol failed: " + outcome.error().toString();
    }
    for (const NegotiationStep& step : buildChain(preferredFallbackChain)) {
        // Already tried above. With nothing remembered, the empty optional equals no protocol and
        // no step is skipped.
        if (step.protocol == last)
            continue;
        // Catches a cancel that arrived during the previous step's teardown, before another
        // message is emitted.
        if (cancel.isCancelled())
            co_return Failure{negotiationCancelled()};
        qCInfo(lcNegotiator).noquote() << "Trying protocol: " + vpnProtocolText(step.protocol);
        emit negotiationMessage(step.message);
        const Result<void> outcome = co_await tryProtocol(config, step.protocol, step.timeout, cancel);
        if (!self)
            co_return Failure{outcome.isFailure() ? outcome.error() : AppError{}};
        if (cancel.isCancelled()) {
            // Whatever the attempt brought up goes down again.
            co_await _engine.disconnect();
            co_return Failure{negotiationCancelled()};
        }
        if (outcome.isSuccess()) {
            // A failed save is only logged, because the tunnel is already up.
            if (const Result<void> saved = _cache.saveLastSuccessfulProtocol(step.protocol); saved.isFailure())
                qCWarning(lcNegotiator).noquote() << "Could not remember the protocol: " + saved.error().toString();
            co_return Success(step.protocol);
        }
        qCWarning(lcNegotiator).noquote() << QStringLiteral("Protocol %1 failed").arg(vpnProtocolText(step.protocol));
        // The engine is taken down before the next step sets another protocol on it.
        co_await _engine.disconnect();
        if (!self)
            co_return Failure{outcome.error()};
    }
    // A cancel during the last teardown must not be reported as every protocol having failed.
    if (cancel.isCancelled())
        co_return Failure{negotiationCancelled()};
    emit negotiationMessage(QStringLiteral("No fue posible conectar."));
    co_return Failure{AppError{QStringLiteral("ALL_PROTOCOLS_FAILED"),
                               QStringLiteral("No pudimos conectarte. Posible corte de internet o bloqueo activo."), {}}};
}

QCoro::Task<Result<void>> ConnectionNegotiator::tryProtocol(TunnelConfig config, VpnProtocol protocol,
                                                            milliseconds limit, CancelToken cancel)
{
    try {
        co_await _engine.setProtocol(protocol);
        if (cancel.isCancelled())
            co_return Failure{negotiationCancelled()};
        // One configuration serves every step: only the AmneziaWG step is obfuscated, and it
        // always is (without values from the server it fails rather than run as plain WireGuard).
        if (protocol == VpnProtocol::amneziaWg)
            config.obfuscation = config.obfuscation.value_or(AmneziaWgObfuscation{});
        else
            config.obfuscation.reset();
        QCoro::Task<Result<void>> connecting = _engine.connect(std::move(config));
        const std::optional<Result<void>> outcome = co_await _clock.withTimeout(std::move(connecting), limit, cancel);
        if (cancel.isCancelled())
            co_return Failure{negotiationCancelled()};
        if (outcome)
            co_return *outcome;
        qCWarning(lcNegotiator).noquote()
            << QStringLiteral("Protocol %1 timed out after %2 ms").arg(vpnProtocolText(protocol)).arg(limit.count());
        co_await _engine.disconnect();
        co_return Failure{AppError{QStringLiteral("PROTOCOL_TIMEOUT"),
                                   QStringLiteral("Protocolo %1 no respondió a tiempo").arg(vpnProtocolText(protocol)), {}}};
    } catch (const std::exception& e) {
        qCCritical(lcNegotiator).noquote() << QStringLiteral("Protocol %1 threw exception").arg(vpnProtocolText(protocol))
                                           << e.what();
    } catch (...) {
        qCCritical(lcNegotiator).noquote() << QStringLiteral("Protocol %1 threw exception").arg(vpnProtocolText(protocol));
    }
    co_return Failure{
        AppError{QStringLiteral("PROTOCOL_ERROR"), QStringLiteral("Error con protocolo %1").arg(vpnProtocolText(protocol)), {}}};
}

} // namespace lumora
