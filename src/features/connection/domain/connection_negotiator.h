#pragma once

#include "core/tunnel/tunnel_config.h"
#include "core/utils/cancel_token.h"
#include "core/utils/result.h"
#include "features/connection/domain/negotiation_step.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

namespace lumora {

class ConfigCache;
class TunnelEngine;

// Tries the legacy reply's one config under a chain of protocols on the shared base engine,
// the protocol that last worked first.
class ConnectionNegotiator final : public QObject {
    Q_OBJECT
public:
    static constexpr milliseconds cachedProtocolLimit{8'000};

    ConnectionNegotiator(TunnelEngine& engine, ConfigCache& cache, Clock& clock, QObject* parent = nullptr);
    ~ConnectionNegotiator() override;

    // A cancelled negotiation tries no further protocol and takes the engine down.
    QCoro::Task<Result<VpnProtocol>> negotiate(TunnelConfig config,
                                               std::optional<QStringList> preferredFallbackChain = std::nullopt,
                                               CancelToken cancel = {});

    // The shared base engine every attempt runs on.
    TunnelEngine& engine() const { return _engine; }

    static QList<NegotiationStep> defaultChain();
    // The server's names mapped to steps in its order; unknown names are dropped.
    static QList<NegotiationStep> buildChain(const std::optional<QStringList>& names);
    static std::optional<VpnProtocol> protocolFromString(const QString& name);

signals:
    void negotiationMessage(const QString& text);

private:
    QCoro::Task<Result<void>> tryProtocol(TunnelConfig config, VpnProtocol protocol, milliseconds limit,
                                          CancelToken cancel);

    TunnelEngine& _engine;
    ConfigCache& _cache;
    Clock& _clock;
};

} // namespace lumora
