#include "core/tunnel/default_tunnel_engine_resolver.h"

#include "core/tunnel/tunnel_engine.h"

#include <algorithm>

namespace lumora {

DefaultTunnelEngineResolver::DefaultTunnelEngineResolver(EngineFactory factory, QObject* parent)
    : TunnelEngineResolver(parent), _factory(std::move(factory))
{
}

DefaultTunnelEngineResolver::~DefaultTunnelEngineResolver() { dispose(); }

bool DefaultTunnelEngineResolver::isShared(VpnProtocol protocol)
{
    return protocol == VpnProtocol::wireguard || protocol == VpnProtocol::amneziaWg;
}

TunnelEngine& DefaultTunnelEngineResolver::resolve(VpnProtocol protocol)
{
    for (const auto& [key, engine] : _engines) {
        if (key == protocol)
            return *engine;
    }
    std::shared_ptr<TunnelEngine> engine = _factory(protocol);
    const bool known = std::any_of(_engines.cbegin(), _engines.cend(), [&](const auto& e) { return e.second == engine; });
    _engines.emplace_back(protocol, engine);
    // One engine under two keys (wireguard and amneziaWg) reports each event once.
    if (known)
        return *engine;
    // Forwarded at once, so listeners see an engine's events before its caller's next step: a
    // negotiation's own teardown must not look like a drop once it has finished.
    TunnelEngine* source = engine.get();
    _subscriptions << QObject::connect(source, &TunnelEngine::statusChanged, this,
                                       [this, source](TunnelStatus status) { emit mergedStatus(source, status); });
    _subscriptions << QObject::connect(source, &TunnelEngine::statsSampled, this,
                                       [this, source](ByteStats stats) { emit mergedStats(source, stats); });
    return *engine;
}

QCoro::Task<> DefaultTunnelEngineResolver::disconnectAll()
{
    // A copy: the list may change while an engine is being disconnected.
    const auto engines = _engines;
    for (const auto& [key, engine] : engines) {
        try {
            co_await engine->disconnect();
        } catch (...) {
            // Engines do not raise from disconnect; one that does must not stop the others.
        }
    }
}

void DefaultTunnelEngineResolver::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    for (const QMetaObject::Connection& subscription : std::as_const(_subscriptions))
        QObject::disconnect(subscription);
    _subscriptions.clear();
    for (const auto& [key, engine] : _engines) {
        if (!isShared(key))
            engine->dispose();
    }
    _engines.clear();
}

} // namespace lumora
