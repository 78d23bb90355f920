#include "core/tunnel/engines/xray_tunnel_engine.h"

#include "core/tunnel/engines/xray_config_builder.h"

#include <QPointer>
#include <QVariantMap>

namespace lumora {

namespace {
// A missing key or a null value counts as 0, so a reply that lacks one counter still gives a
// sample.
qint64 counter(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.isNull() ? 0 : value.toLongLong();
}
} // namespace

XrayTunnelEngine::XrayTunnelEngine(MethodChannel& channel, Clock& clock, QObject* parent)
    : TunnelEngine(parent), _channel(channel), _clock(clock)
{
}

QCoro::Task<Result<void>> XrayTunnelEngine::setProtocol(VpnProtocol) { co_return Success(); }

QCoro::Task<Result<void>> XrayTunnelEngine::connect(TunnelConfig config)
{
    QPointer<XrayTunnelEngine> self(this);
    updateStatus(TunnelStatus::connecting);
    if (!config.xray) {
        updateStatus(TunnelStatus::failed);
        co_return Failure{AppError{QStringLiteral("XRAY_CONFIG_MISSING"),
                                   QStringLiteral("Se requiere la configuración de Xray para este transporte"), {}}};
    }
    // Stays empty when building the document or calling the channel throws. That keeps the two
    // failures apart: an exception ends in XRAY_ERROR, a reply other than true in
    // XRAY_START_FAILED.
    std::optional<QVariant> reply;
    try {
        const auto doc = XrayConfigBuilder::buildClientConfig(config.serverAddress, config.serverPort, config.xray->sni,
                                                              config.xray->uuid, config.xray->path);
        QVariantMap arguments;
        arguments.insert(QStringLiteral("config"), QString::fromStdString(doc.dump()));
        arguments.insert(QStringLiteral("serverAddress"), config.serverAddress);
        arguments.insert(QStringLiteral("serverPort"), config.serverPort);
        arguments.insert(QStringLiteral("socksPort"), XrayConfigBuilder::socksPort);
        arguments.insert(QStringLiteral("dns"), config.dns);
        reply = co_await _channel.invokeMethod(QStringLiteral("startXray"), arguments);
    } catch (const std::exception&) {
    }
    // The engine is gone, so no status can be emitted; the caller still gets a failure.
    if (!self)
        co_return Failure{AppError{QStringLiteral("XRAY_ERROR"), QStringLiteral("Ocurrió un error inesperado al conectar con Xray."), {}}};
    if (!reply) {
        updateStatus(TunnelStatus::failed);
        co_return Failure{AppError{QStringLiteral("XRAY_ERROR"),
                                   QStringLiteral("Ocurrió un error inesperado al conectar con Xray."), {}}};
    }
    // The type is tested first because toBool also converts other types, such as a non-zero
    // number, and those do not count as a started proxy.
    if (reply->typeId() == QMetaType::Bool && reply->toBool()) {
        updateStatus(TunnelStatus::connected);
        startStatsPolling();
        co_return Success();
    }
    updateStatus(TunnelStatus::failed);
    co_return Failure{AppError{QStringLiteral("XRAY_START_FAILED"), QStringLiteral("No se pudo iniciar el proxy Xray"), {}}};
}

QCoro::Task<> XrayTunnelEngine::disconnect()
{
    QPointer<XrayTunnelEngine> self(this);
    updateStatus(TunnelStatus::disconnecting);
    try {
        // An exception from the stop call is swallowed, because disconnect must not fail; the
        // status still ends at disconnected.
        co_await _channel.invokeMethod(QStringLiteral("stopXray"));
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    stopStatsPolling();
    updateStatus(TunnelStatus::disconnected);
}

void XrayTunnelEngine::dispose() { stopStatsPolling(); }

void XrayTunnelEngine::startStatsPolling()
{
    _statsTimer = ScopedTimer(_clock, milliseconds(2000), true, [this] { _tasks.start(pollStats()); });
}

QCoro::Task<> XrayTunnelEngine::pollStats()
{
    QPointer<XrayTunnelEngine> self(this);
    QVariant reply;
    try {
        reply = co_await _channel.invokeMethod(QStringLiteral("getXrayStats"));
    } catch (const std::exception&) {
        // A failed poll loses just this sample; the status and the timer stay as they are.
        co_return;
    }
    if (!self || reply.typeId() != QMetaType::QVariantMap)
        co_return;
    const QVariantMap map = reply.toMap();
    // The duration is in milliseconds, so an uptimeSeconds of 90 becomes 90000.
    emit statsSampled(ByteStats{.bytesIn = counter(map, "bytesIn"),
                                .bytesOut = counter(map, "bytesOut"),
                                .duration = milliseconds(counter(map, "uptimeSeconds") * 1000)});
}

} // namespace lumora
