/*
 * Decides which tunnel engine a protocol gets and supplies the platform facilities it runs on. The
 * constructor fills empty members of the TunnelPlatform it was given, and the engine methods only
 * read the result. A WireGuard or Xray engine carries its own copy of those shared pointers, so it
 * may outlive the factory, but not the Clock, which is held by reference only.
 */
#include "core/tunnel/tunnel_engine_factory.h"

#include "core/platform/linux/desktop_system_proxy.h"
#include "core/platform/macos/networksetup_system_proxy.h"
#include "core/platform/process_runner.h"
#include "core/platform/unregistered_method_channel.h"
#include "core/platform/wireguard/in_process_tunnel_plugin.h"
#include "core/platform/wireguard/tunnel_service_plugin.h"
#include "core/platform/wireguard/tunnel_service_vless.h"
#include "core/tunnel/desktop/xray_binary_resolver.h"
#include "core/tunnel/engines/mock_tunnel_engine.h"
#include "core/tunnel/engines/unavailable_tunnel_engine.h"
#include "core/tunnel/engines/wireguard_engine.h"
#include "core/tunnel/engines/xray_desktop_engine.h"
#include "core/tunnel/engines/xray_tunnel_engine.h"
#include "development_overrides.h"

#if defined(Q_OS_LINUX)
#include <unistd.h>
#endif

namespace lumora {

namespace {
// Keeps the facilities an engine refers to alive as long as the engine.
template <typename Engine, typename... Args>
std::shared_ptr<TunnelEngine> engineKeeping(const TunnelPlatform& platform, Args&&... args)
{
    // The deleter holds a copy of the platform's shared pointers, so `delete engine` runs while
    // the objects behind the engine's references still exist. A plain make_shared would leave
    // those references dependent on the factory's lifetime.
    return std::shared_ptr<TunnelEngine>(new Engine(std::forward<Args>(args)...),
                                         [keep = platform](TunnelEngine* engine) { delete engine; });
}
} // namespace

TunnelEngineFactory::TunnelEngineFactory(Clock& clock, bool simulate, TunnelPlatform platform)
    : _clock(clock), _simulate(simulate), _platform(std::move(platform))
{
    // Comes first because the defaults below dereference it. The runner is also the first member
    // of TunnelPlatform and so is destroyed last, after the facilities built on it.
    if (!_platform.processRunner)
        _platform.processRunner = std::make_shared<ProcessRunner>();
    // Outside Linux this stays null unless the caller passed a plugin, and baseEngine then answers
    // with the unavailable engine.
    if (!_platform.wireGuardPlugin) {
#if defined(Q_OS_LINUX)
        // A root process runs the tunnel itself; an ordinary user's app asks the root service.
        if (::geteuid() == 0)
            _platform.wireGuardPlugin = std::make_shared<InProcessTunnelPlugin>(clock, *_platform.processRunner);
        else
            _platform.wireGuardPlugin = std::make_shared<TunnelServicePlugin>(QDBusConnection::systemBus());
#endif
    }
#if defined(Q_OS_LINUX)
    // An ordinary user's app asks the root service to carry every program through the core.
    if (!_platform.systemWideCore && ::geteuid() != 0)
        _platform.systemWideCore = std::make_shared<TunnelServiceVless>(QDBusConnection::systemBus());
#endif
    if (!_platform.systemProxy) {
#if defined(Q_OS_MACOS)
        _platform.systemProxy = std::make_shared<NetworkSetupSystemProxy>(*_platform.processRunner);
#else
        _platform.systemProxy = std::make_shared<DesktopSystemProxy>(*_platform.processRunner);
#endif
    }
    if (!_platform.xrayResolver)
        _platform.xrayResolver = std::make_shared<XrayBinaryResolver>(*_platform.processRunner);
    if (!_platform.xrayChannel)
        _platform.xrayChannel = std::make_shared<UnregisteredMethodChannel>(XrayTunnelEngine::channelName);
}

bool TunnelEngineFactory::simulationRequested(const QStringList& arguments)
{
#if !LUMORA_DEVELOPMENT_OVERRIDES
    // An installed VPN never pretends to be connected.
    Q_UNUSED(arguments);
    return false;
#else
    // Both matches are exact: the variable set to `true` or an argument `--simulate-tunnel=1` does
    // not count.
    return qEnvironmentVariable("LUMORA_SIMULATE_TUNNEL") == QLatin1String("1")
        || arguments.contains(QStringLiteral("--simulate-tunnel"));
#endif
}

// Every call builds a new engine, so a caller that wants one for both WireGuard protocols has to
// keep the pointer.
std::shared_ptr<TunnelEngine> TunnelEngineFactory::baseEngine() const
{
    if (_simulate)
        return std::make_shared<MockTunnelEngine>(_clock, _platform.simulationDraw);
    if (!_platform.wireGuardPlugin)
        return std::make_shared<UnavailableTunnelEngine>(QStringLiteral("WireGuard no está disponible en este sistema."));
    return engineKeeping<WireGuardEngine>(_platform, _platform.wireGuardPlugin, _clock);
}

std::shared_ptr<TunnelEngine> TunnelEngineFactory::engineForProtocol(VpnProtocol protocol) const
{
    if (protocol != VpnProtocol::websocket)
        return baseEngine();
    if (_simulate)
        return std::make_shared<MockTunnelEngine>(_clock, _platform.simulationDraw);
    // systemWideCore is optional, so it goes in as a raw pointer that may be null, as in a root
    // process that was given none. The other three are dereferenced, which the constructor's
    // defaults allow.
    if (_platform.childProcesses)
        return engineKeeping<XrayDesktopEngine>(_platform, _clock, *_platform.processRunner, *_platform.xrayResolver,
                                                *_platform.systemProxy, _platform.systemWideCore.get());
    return engineKeeping<XrayTunnelEngine>(_platform, *_platform.xrayChannel, _clock);
}

} // namespace lumora
