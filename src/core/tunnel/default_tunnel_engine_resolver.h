#pragma once

#include "core/tunnel/tunnel_engine_resolver.h"

#include <QList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace lumora {

// Creates each protocol's engine on first use and keeps it. Engines under the shared protocols
// (wireguard, amneziaWg) belong to the registry: `dispose` leaves them running.
class DefaultTunnelEngineResolver final : public TunnelEngineResolver {
    Q_OBJECT
public:
    using EngineFactory = std::function<std::shared_ptr<TunnelEngine>(VpnProtocol)>;

    explicit DefaultTunnelEngineResolver(EngineFactory factory, QObject* parent = nullptr);
    ~DefaultTunnelEngineResolver() override;

    TunnelEngine& resolve(VpnProtocol protocol) override;
    // Disconnects every engine in creation order; one engine's error does not stop the others.
    QCoro::Task<> disconnectAll() override;
    void dispose() override;

private:
    static bool isShared(VpnProtocol protocol);

    EngineFactory _factory;
    std::vector<std::pair<VpnProtocol, std::shared_ptr<TunnelEngine>>> _engines;
    QList<QMetaObject::Connection> _subscriptions;
    bool _disposed = false;
};

} // namespace lumora
