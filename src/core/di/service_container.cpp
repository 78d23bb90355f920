/*
 * Builds the program's services on first request and hands out references to one shared instance
 * of each. A provider tests its slot, asks the other providers for what the service needs, stores
 * the result and returns it, so one request can build a whole chain of dependencies. A slot is
 * filled only after construction ends, so providers must not need each other in a circle, or the
 * first call would recurse without end. Platform facilities live in _platform, where a caller's
 * substitute takes the place of the real one. Preferences reach their users as a copied current
 * value, then through a change signal.
 */
#include "core/di/service_container.h"

#include "core/di/async_value.h"
#include "core/di/bool_state.h"
#include "core/di/string_list_state.h"
#include "core/di/string_state.h"
#include "core/l10n/locale_notifier.h"
#include "core/router/app_router.h"
#include "core/router/navigation_guard.h"
#include "core/network/api_client.h"
#include "core/platform/desktop/dbus_desktop_notifier.h"
#include "core/platform/desktop/desktop_integration.h"
#include "core/platform/desktop/qt_tray_icon.h"
#include "core/platform/desktop/xdg_launch_at_login.h"
#include "core/platform/desktop_url_opener.h"
#include "core/platform/mail_draft_share_sheet.h"
#include "core/platform/qt_clipboard.h"
#include "core/platform/network_information_connectivity.h"
#include "core/platform/device_identity_manager.h"
#include "core/platform/keychain_secure_key_storage.h"
#include "core/platform/key_value_store.h"
#include "core/platform/kill_switch.h"
#include "core/platform/keychain_secure_storage.h"
#include "core/platform/package_info.h"
#include "core/platform/qt_window_manager.h"
#include "core/platform/wireguard_tunnel_plugin.h"
#include "core/theme/theme_mode_notifier.h"
#include "core/platform/no_op_kill_switch.h"
#if defined(Q_OS_LINUX)
#include "core/platform/linux/nftables_kill_switch.h"
#include "core/platform/wireguard/tunnel_service_kill_switch.h"
#include <QDBusConnection>
#include <unistd.h>
#endif
#include "features/connection/domain/kill_switch_guard.h"
#include "core/tunnel/default_tunnel_engine_resolver.h"
#include "core/tunnel/tunnel_engine.h"
#include "core/tunnel/tunnel_engine_factory.h"
#include "core/utils/clock.h"
#include "features/auth/data/auth_repository_impl.h"
#include "features/auth/data/token_manager.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/bandwidth/data/bandwidth_repository_impl.h"
#include "features/connection/data/config_cache.h"
#include "features/connection/data/connection_repository_impl.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/domain/connection_negotiator.h"
#include "features/connection/domain/multi_transport_negotiator.h"
#include "features/connection/domain/transport_health_monitor.h"
#include "features/connection/presentation/connection_state_model.h"
#include "features/connection/presentation/quick_connect.h"
#include "features/connection/presentation/selected_protocol_pin_notifier.h"
#include "features/connection/presentation/transport_state_model.h"
#include "features/settings/domain/vpn_preferences.h"
#include "features/devices/data/device_repository_impl.h"
#include "features/management/data/management_repository_impl.h"
#include "features/servers/data/server_repository_impl.h"
#include "features/manual_payment/data/manual_payment_repository_impl.h"
#include "features/subscription/data/subscription_repository_impl.h"
#include "features/voucher/data/voucher_repository_impl.h"
#include "features/update/domain/update_service.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace lumora {

namespace {
// Fills an empty slot with what `build` returns and gives back the object in it. A slot the caller
// filled through PlatformServices is left alone and `build` is not called, which is how a
// substitute wins. `build` must return a non-null pointer, because the result is dereferenced at
// once. The slot keeps shared ownership, so the reference stays good while the container lives.
template <typename T, typename Build>
T& lazily(std::shared_ptr<T>& slot, Build build)
{
    if (!slot)
        slot = build();
    return *slot;
}

// Returns null while the program has no window yet. windowManager() passes this function itself,
// not its result, so the manager can be built before the first window exists.
QWindow* firstTopLevelWindow()
{
    const auto windows = QGuiApplication::topLevelWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}
} // namespace

// Only stores the facilities; no service is built here, so creating a container has no side
// effects on storage, network or tunnel.
ServiceContainer::ServiceContainer(PlatformServices platform, QObject* parent)
    : QObject(parent), _platform(std::move(platform))
{
}

// Defaulted here and not in the header, because the unique_ptr members need the complete types
// that the header only declares. Members go in reverse order of declaration: the desktop
// integration first and _platform last, so services are gone before the facilities they refer to.
// It does not run shutDown(); whoever ends the program has to await that before.
ServiceContainer::~ServiceContainer() = default;

Clock& ServiceContainer::clock()
{
    return lazily(_platform.clock, [] { return std::make_shared<SystemClock>(); });
}

KeyValueStore& ServiceContainer::keyValueStore()
{
    return lazily(_platform.keyValueStore, [] { return std::make_shared<KeyValueStore>(); });
}

WindowManager& ServiceContainer::windowManager()
{
    return lazily(_platform.windowManager, [] { return std::make_shared<QtWindowManager>(firstTopLevelWindow); });
}

PackageInfoSource& ServiceContainer::packageInfo()
{
    return lazily(_platform.packageInfo, [] { return std::make_shared<BuildPackageInfoSource>(); });
}

UrlOpener& ServiceContainer::urlOpener()
{
    return lazily(_platform.urlOpener, [] { return std::make_shared<DesktopUrlOpener>(); });
}

Clipboard& ServiceContainer::clipboard()
{
    return lazily(_platform.clipboard, [] { return std::make_shared<QtClipboard>(); });
}

ShareSheet& ServiceContainer::shareSheet()
{
    return lazily(_platform.shareSheet, [] { return std::make_shared<MailDraftShareSheet>(); });
}

Connectivity& ServiceContainer::connectivity()
{
    // Takes the clock from clock(), so a substituted clock also drives the real connectivity
    // source.
    return lazily(_platform.connectivity, [this] { return std::make_shared<NetworkInformationConnectivity>(clock()); });
}

TrayIcon& ServiceContainer::trayIcon()
{
    return lazily(_platform.trayIcon, [] { return std::make_shared<QtTrayIcon>(); });
}

DesktopNotifier& ServiceContainer::desktopNotifier()
{
    return lazily(_platform.desktopNotifier, [] { return std::make_shared<DBusDesktopNotifier>(); });
}

LaunchAtLogin& ServiceContainer::launchAtLogin()
{
    return lazily(_platform.launchAtLogin, [] { return std::make_shared<XdgLaunchAtLogin>(); });
}

SecureStorage& ServiceContainer::secureStorageProvider()
{
    return lazily(_platform.secureStorage, [] { return std::make_shared<KeychainSecureStorage>(); });
}

ApiClient& ServiceContainer::apiClientProvider()
{
    // The repositories here all get this one client, so the sessionEnded connection made in
    // authNotifierProvider() covers the requests of each of them. The environment is read once, at
    // the first call.
    if (!_apiClient)
        _apiClient = std::make_unique<ApiClient>(secureStorageProvider(), clock(), ApiClientConfig::fromEnvironment());
    return *_apiClient;
}

ThemeModeNotifier& ServiceContainer::themeModeProvider()
{
    if (!_themeMode)
        _themeMode = std::make_unique<ThemeModeNotifier>(keyValueStore());
    return *_themeMode;
}

LocaleNotifier& ServiceContainer::localeProvider()
{
    if (!_locale)
        _locale = std::make_unique<LocaleNotifier>(keyValueStore());
    return *_locale;
}

UpdateService& ServiceContainer::updateServiceProvider()
{
    if (!_updateService)
        _updateService = std::make_unique<UpdateService>(apiClientProvider(), packageInfo());
    return *_updateService;
}

AsyncValue& ServiceContainer::appUpdateProvider()
{
    if (!_appUpdate) {
        auto check = [this]() -> QCoro::Task<Result<QVariant>> {
            // No update info still counts as a success, with an invalid QVariant as its value.
            // Views see status Data and have to test the value before using it.
            const std::optional<UpdateInfo> info = co_await updateServiceProvider().check();
            co_return Success(info ? QVariant::fromValue(*info) : QVariant());
        };
        // Kept alive, unlike the screen data below, so the last answer is not dropped when no view
        // looks at it.
        _appUpdate = std::make_unique<AsyncValue>(check, AsyncValue::Lifetime::keepAlive);
        _appUpdate->rebuildEvery(clock(), std::chrono::hours(24));
    }
    return *_appUpdate;
}

SecureKeyStorage& ServiceContainer::secureKeyStorageProvider()
{
    if (!_secureKeyStorage)
        _secureKeyStorage = std::make_unique<KeychainSecureKeyStorage>(secureStorageProvider());
    return *_secureKeyStorage;
}

AuthRepository& ServiceContainer::authRepositoryProvider()
{
    if (!_authRepository) {
        // The token manager belongs to the repository, but works on the same secure storage and
        // clock as the API client, so both see the same stored session.
        _authRepository = std::make_unique<AuthRepositoryImpl>(
            apiClientProvider(), std::make_unique<TokenManager>(secureStorageProvider(), clock()));
    }
    return *_authRepository;
}

DeviceRepository& ServiceContainer::deviceRepositoryProvider()
{
    if (!_deviceRepository)
        _deviceRepository = std::make_unique<DeviceRepositoryImpl>(apiClientProvider());
    return *_deviceRepository;
}

DeviceIdentityManager& ServiceContainer::deviceIdentityManagerProvider()
{
    if (!_deviceIdentityManager) {
        _deviceIdentityManager =
            std::make_unique<DeviceIdentityManager>(secureKeyStorageProvider(), deviceRepositoryProvider());
    }
    return *_deviceIdentityManager;
}

AuthNotifier& ServiceContainer::authNotifierProvider()
{
    if (!_authNotifier) {
        _authNotifier = std::make_unique<AuthNotifier>(authRepositoryProvider(), &deviceIdentityManagerProvider());
        // The tunnel of a user who signs out goes down, while the session can still tell the backend.
        _authNotifier->setBeforeSignOut([this] { return shutDown(); });
        // An expired session takes two steps: the client reports it, the notifier ends it, and the
        // notifier's own sessionExpired then moves the screen. The receiver is the notifier, so
        // this connection ends with it.
        connect(&apiClientProvider(), &ApiClient::sessionEnded, _authNotifier.get(), &AuthNotifier::endExpiredSession);
        // Uses the slot and not appRouterProvider(), so an expiry before any router exists does
        // not build one. That provider itself calls this one on its way to the role.
        connect(_authNotifier.get(), &AuthNotifier::sessionExpired, this, [this] {
            if (_appRouter)
                _appRouter->go(QStringLiteral("/auth/login"));
        });
        // Keeps _userRole in step with the sign-in state; a state without a user counts as `user`.
        connect(_authNotifier.get(), &AuthNotifier::stateChanged, this, [this](const AuthState& state) {
            const UserRole role = state.user ? state.user->userRole() : UserRole::user;
            // userRoleChanged makes the router rebuild and return to its initial location, so it
            // must fire on real changes only. When a plain `user` signs out, the role goes from
            // `user` to the fallback `user` and nothing is emitted.
            if (role == _userRole)
                return;
            _userRole = role;
            emit userRoleChanged(role);
        });
    }
    return *_authNotifier;
}

UserRole ServiceContainer::userRoleProvider()
{
    // Called for its side effect: the notifier's stateChanged handler is what updates _userRole.
    // Without it the role would stay at its initial `user`.
    authNotifierProvider();
    return _userRole;
}

AppRouter& ServiceContainer::appRouterProvider()
{
    if (!_appRouter) {
        // Makes the redirect function for one role. The role is fixed inside the guard, so a role
        // change needs a new guard, while the sign-in question goes to the repository whenever the
        // guard asks. The returned lambda shares ownership of the guard and keeps it alive after
        // this call, also when the router copies the function.
        const auto guardFor = [this](UserRole role) {
            auto guard = std::make_shared<NavigationGuard>(
                [this] { return authRepositoryProvider().isAuthenticated(); }, role);
            return [guard](const QString& location) { return guard->redirect(location); };
        };
        // Has to come before the connection below is of use: it builds the auth notifier, whose
        // handler emits userRoleChanged.
        const UserRole role = userRoleProvider();
        _appRouter = std::make_unique<AppRouter>(guardFor(role), role, _platform.initialLocation);
        // The router is the receiver, so the connection ends with it and the lambda never runs on
        // an empty slot. guardFor is captured by copy because the local one is gone when the role
        // changes.
        connect(this, &ServiceContainer::userRoleChanged, _appRouter.get(),
                [this, guardFor](UserRole changed) { _appRouter->rebuild(guardFor(changed), changed); });
    }
    return *_appRouter;
}

StringState& ServiceContainer::selectedServerIdProvider()
{
    // Created without a store, unlike the theme and locale entries, so the container does not
    // carry the choice over to the next start.
    if (!_selectedServerId)
        _selectedServerId = std::make_unique<StringState>();
    return *_selectedServerId;
}

StringState& ServiceContainer::selectedCountryProvider()
{
    if (!_selectedCountry)
        _selectedCountry = std::make_unique<StringState>();
    return *_selectedCountry;
}

ManagementRepository& ServiceContainer::managementRepositoryProvider()
{
    if (!_managementRepository)
        _managementRepository = std::make_unique<ManagementRepositoryImpl>(apiClientProvider());
    return *_managementRepository;
}

AsyncValue& ServiceContainer::managementOverviewProvider()
{
    if (!_managementOverview) {
        auto fetch = [this]() -> QCoro::Task<Result<QVariant>> {
            const Result<ManagementOverviewDto> overview = co_await managementRepositoryProvider().getOverview();
            // Wraps the value for QML and passes a failure through, so the entry ends in Error
            // with the repository's own AppError.
            co_return overview.map([](const ManagementOverviewDto& o) { return QVariant::fromValue(o); });
        };
        _managementOverview = std::make_unique<AsyncValue>(fetch, AsyncValue::Lifetime::autoDispose);
    }
    return *_managementOverview;
}

AsyncValue& ServiceContainer::clientDetailProvider(const QString& clientId)
{
    // operator[] adds an empty slot the first time an id is asked for; a second request with the
    // same id finds the entry and shares it. Entries are not erased here, and inserting into a
    // std::map moves no other element, so references handed out earlier stay valid. An entry
    // nobody observes drops its data but keeps its place.
    std::unique_ptr<AsyncValue>& entry = _clientDetails[clientId];
    if (!entry) {
        // The id is captured by value: the entry fetches again on later observations, when the
        // caller's string may be gone.
        auto fetch = [this, clientId]() -> QCoro::Task<Result<QVariant>> {
            const Result<ManagedClientDto> client = co_await managementRepositoryProvider().getClient(clientId);
            co_return client.map([](const ManagedClientDto& c) { return QVariant::fromValue(c); });
        };
        entry = std::make_unique<AsyncValue>(fetch, AsyncValue::Lifetime::autoDispose);
    }
    return *entry;
}

StringState& ServiceContainer::managementSearchProvider()
{
    if (!_managementSearch)
        _managementSearch = std::make_unique<StringState>();
    return *_managementSearch;
}

QString ServiceContainer::downloadPageProvider()
{
    // Read from the store at each call, so a changed setting applies without a restart. The order
    // of the tests matters: the read must have succeeded, then the key must hold a value, then the
    // value must not be blank. A stored "  page  " gives "page", while "   " gives the built-in
    // address.
    const auto stored = keyValueStore().readString(QStringLiteral("settings"), QStringLiteral("download_page"));
    if (stored.isSuccess() && stored.data() && !stored.data()->trimmed().isEmpty())
        return stored.data()->trimmed();
    return QStringLiteral("https://lumoravpn.com/download");
}

ServerRepository& ServiceContainer::serverRepositoryProvider()
{
    if (!_serverRepository)
        _serverRepository = std::make_unique<ServerRepositoryImpl>(apiClientProvider());
    return *_serverRepository;
}

BandwidthRepository& ServiceContainer::bandwidthRepositoryProvider()
{
    if (!_bandwidthRepository)
        _bandwidthRepository = std::make_unique<BandwidthRepositoryImpl>(apiClientProvider());
    return *_bandwidthRepository;
}

AsyncValue& ServiceContainer::serverListProvider()
{
    if (!_serverList) {
        auto load = [this]() -> QCoro::Task<Result<QVariant>> {
            // The argument is the sort order asked of the repository; it has nothing to do with
            // the lambda's name.
            const auto servers = co_await serverRepositoryProvider().getServers(QStringLiteral("load"));
            co_return servers.map([](const QList<ServerDto>& list) { return QVariant::fromValue(list); });
        };
        _serverList = std::make_unique<AsyncValue>(load, AsyncValue::Lifetime::autoDispose);
    }
    return *_serverList;
}

AsyncValue& ServiceContainer::devicesProvider()
{
    if (!_devices) {
        auto load = [this]() -> QCoro::Task<Result<QVariant>> {
            const auto devices = co_await deviceRepositoryProvider().getDevices();
            co_return devices.map([](const QList<DeviceDto>& list) { return QVariant::fromValue(list); });
        };
        _devices = std::make_unique<AsyncValue>(load, AsyncValue::Lifetime::autoDispose);
    }
    return *_devices;
}

AsyncValue& ServiceContainer::bandwidthUsageProvider()
{
    if (!_bandwidthUsage) {
        auto load = [this]() -> QCoro::Task<Result<QVariant>> {
            const auto usage = co_await bandwidthRepositoryProvider().getUsage();
            co_return usage.map([](const BandwidthUsageDto& dto) { return QVariant::fromValue(dto); });
        };
        _bandwidthUsage = std::make_unique<AsyncValue>(load, AsyncValue::Lifetime::autoDispose);
        // The interval runs from the start of a build: one that starts at 0 s and takes 5 s is
        // followed by the next at 60 s, not 65 s. The entry is auto-disposed, so the polling stops
        // once no view observes it.
        _bandwidthUsage->rebuildEvery(clock(), std::chrono::seconds(60));
    }
    return *_bandwidthUsage;
}

SubscriptionRepository& ServiceContainer::subscriptionRepositoryProvider()
{
    if (!_subscriptionRepository)
        _subscriptionRepository = std::make_unique<SubscriptionRepositoryImpl>(apiClientProvider());
    return *_subscriptionRepository;
}

AsyncValue& ServiceContainer::subscriptionProvider()
{
    if (!_subscription) {
        auto fetch = [this]() -> QCoro::Task<Result<QVariant>> {
            const Result<SubscriptionDto> current = co_await subscriptionRepositoryProvider().getCurrent();
            // Turns a failure into a success with an invalid QVariant, so this entry shows "no
            // subscription" where plansProvider() would show an error. Views that must tell the
            // two apart cannot do it from this entry.
            co_return Success(current.isSuccess() ? QVariant::fromValue(current.data()) : QVariant());
        };
        _subscription = std::make_unique<AsyncValue>(fetch, AsyncValue::Lifetime::autoDispose);
    }
    return *_subscription;
}

AsyncValue& ServiceContainer::plansProvider()
{
    if (!_plans) {
        auto fetch = [this]() -> QCoro::Task<Result<QVariant>> {
            const Result<QList<PlanDto>> plans = co_await subscriptionRepositoryProvider().getPlans();
            co_return plans.map([](const QList<PlanDto>& list) { return QVariant::fromValue(list); });
        };
        _plans = std::make_unique<AsyncValue>(fetch, AsyncValue::Lifetime::autoDispose);
    }
    return *_plans;
}

VoucherRepository& ServiceContainer::voucherRepositoryProvider()
{
    if (!_voucherRepository)
        _voucherRepository = std::make_unique<VoucherRepositoryImpl>(apiClientProvider());
    return *_voucherRepository;
}

ManualPaymentRepository& ServiceContainer::manualPaymentRepositoryProvider()
{
    if (!_manualPaymentRepository)
        _manualPaymentRepository = std::make_unique<ManualPaymentRepositoryImpl>(apiClientProvider());
    return *_manualPaymentRepository;
}

ConnectionRepository& ServiceContainer::connectionRepositoryProvider()
{
    if (!_connectionRepository)
        _connectionRepository = std::make_unique<ConnectionRepositoryImpl>(apiClientProvider(), secureKeyStorageProvider());
    return *_connectionRepository;
}

ConfigCache& ServiceContainer::configCacheProvider()
{
    if (!_configCache)
        _configCache = std::make_unique<ConfigCache>(keyValueStore(), clock());
    return *_configCache;
}

bool ServiceContainer::simulateTunnel() const
{
    // A value set in PlatformServices wins over the command line. The arguments are evaluated in
    // both cases, as value_or takes a ready value, so the application object should exist before
    // the first call.
    return _platform.simulateTunnel.value_or(TunnelEngineFactory::simulationRequested(QCoreApplication::arguments()));
}

TunnelEngine& ServiceContainer::tunnelEngineProvider()
{
    if (!_tunnelEngine) {
        const TunnelEngineFactory factory(clock(), simulateTunnel(), _platform.tunnel);
        _tunnelEngine = factory.baseEngine();
        // A full tunnel lets the local network by only while the user allows it.
        if (const std::shared_ptr<WireGuardTunnelPlugin> plugin = factory.platform().wireGuardPlugin) {
            // The current value is copied first, because `changed` fires only when the value
            // differs from the old one; a preference that is never touched would otherwise never
            // reach the plugin. The connection ends with the plugin.
            plugin->setAllowLocalNetwork(allowLocalNetworkProvider().value());
            connect(&allowLocalNetworkProvider(), &BoolState::changed, plugin.get(),
                    &WireGuardTunnelPlugin::setAllowLocalNetwork);
        }
    }
    return *_tunnelEngine;
}

TunnelEngineResolver& ServiceContainer::tunnelEngineResolverProvider()
{
    if (!_tunnelEngineResolver) {
        // Fills _tunnelEngine before the lambda below can return it; the lambda reads the member
        // directly and would hand out null otherwise.
        tunnelEngineProvider();
        // The factory is moved into the lambda's own storage, because the resolver keeps calling
        // it long after this method has returned.
        auto engines = [this, factory = TunnelEngineFactory(clock(), simulateTunnel(), _platform.tunnel)](VpnProtocol protocol) {
            // Both protocols get the one shared engine, not a new one from the factory. That way
            // the connection negotiator, which holds tunnelEngineProvider(), and the users of the
            // resolver act on the same tunnel.
            if (protocol == VpnProtocol::wireguard || protocol == VpnProtocol::amneziaWg)
                return _tunnelEngine;
            return factory.engineForProtocol(protocol);
        };
        _tunnelEngineResolver = std::make_unique<DefaultTunnelEngineResolver>(engines);
        _tunnelEngineResolver->resolve(VpnProtocol::wireguard);
    }
    return *_tunnelEngineResolver;
}

TransportHealthMonitor& ServiceContainer::transportHealthMonitorProvider()
{
    if (!_transportHealthMonitor)
        _transportHealthMonitor =
            std::make_unique<TransportHealthMonitor>(clock(), _platform.healthProbePort.value_or(443));
    return *_transportHealthMonitor;
}

ConnectionNegotiator& ServiceContainer::connectionNegotiatorProvider()
{
    // Bound to the one wireguard and amneziaWg engine, while the multi-transport negotiator gets
    // the resolver and can reach the engines of other protocols too.
    if (!_connectionNegotiator)
        _connectionNegotiator =
            std::make_unique<ConnectionNegotiator>(tunnelEngineProvider(), configCacheProvider(), clock());
    return *_connectionNegotiator;
}

MultiTransportNegotiator& ServiceContainer::multiTransportNegotiatorProvider()
{
    if (!_multiTransportNegotiator)
        _multiTransportNegotiator = std::make_unique<MultiTransportNegotiator>(
            tunnelEngineResolverProvider(), secureKeyStorageProvider(), clock());
    return *_multiTransportNegotiator;
}

ConnectionManager& ServiceContainer::connectionManagerProvider()
{
    if (!_connectionManager) {
        // The arguments may be evaluated in any order. That does no harm, since each provider
        // first builds what it needs itself and a second request finds the slot filled.
        _connectionManager = std::make_unique<ConnectionManager>(
            authRepositoryProvider(), connectionRepositoryProvider(), tunnelEngineResolverProvider(),
            transportHealthMonitorProvider(), secureKeyStorageProvider(), multiTransportNegotiatorProvider(),
            connectionNegotiatorProvider(), connectivity(), clock());
        // It follows the preferences from here on; the settings only change them.
        _connectionManager->setAutoUpgradeTransport(autoUpgradeTransportProvider().value());
        // The connection alone is not enough: it reports later changes, not the value loaded at
        // start. Both preferences therefore follow the same two steps, set and then connect.
        connect(&autoUpgradeTransportProvider(), &BoolState::changed, _connectionManager.get(),
                &ConnectionManager::setAutoUpgradeTransport);
        _connectionManager->setKillSwitchEnabled(killSwitchProvider().value());
        connect(&killSwitchProvider(), &BoolState::changed, _connectionManager.get(),
                &ConnectionManager::setKillSwitchEnabled);
    }
    return *_connectionManager;
}

QuickConnect& ServiceContainer::quickConnectToggleProvider()
{
    if (!_quickConnect)
        _quickConnect = std::make_unique<QuickConnect>(connectionManagerProvider(), deviceIdentityManagerProvider(),
                                                       killSwitchProvider());
    return *_quickConnect;
}

VpnPreferences& ServiceContainer::vpnPreferencesProvider()
{
    if (!_vpnPreferences)
        _vpnPreferences = std::make_unique<VpnPreferences>(keyValueStore());
    return *_vpnPreferences;
}

// This and the other preference entries own nothing; they return the states inside the one
// VpnPreferences. Settings screen and services thus share the same object, and a change made by
// one reaches the others through its signal.
BoolState& ServiceContainer::showTransportDetailsProvider() { return vpnPreferencesProvider().showTransportDetails(); }

BoolState& ServiceContainer::autoUpgradeTransportProvider() { return vpnPreferencesProvider().autoUpgradeTransport(); }

SelectedProtocolPinNotifier& ServiceContainer::selectedProtocolPinProvider()
{
    if (!_selectedProtocolPin)
        _selectedProtocolPin = std::make_unique<SelectedProtocolPinNotifier>(keyValueStore());
    return *_selectedProtocolPin;
}

DesktopIntegration& ServiceContainer::desktopIntegrationProvider()
{
    if (!_desktopIntegration) {
        // The toggle lambda below keeps this reference. It stays valid because _quickConnect is
        // declared before _desktopIntegration and so is destroyed after it.
        QuickConnect& quickConnect = quickConnectToggleProvider();
        // The sign-in state is looked up each time the integration asks, so it follows sign-in and
        // sign-out without a connection. Facilities that were not substituted are built here, the
        // tray icon among them.
        _desktopIntegration = std::make_unique<DesktopIntegration>(
            connectionManagerProvider(), [&quickConnect] { return quickConnect.toggle(); },
            [this] { return authNotifierProvider().currentState().status == AuthStatus::authenticated; },
            DesktopIntegration::Facilities{windowManager(), trayIcon(), desktopNotifier(), launchAtLogin(), packageInfo()});
    }
    return *_desktopIntegration;
}

QCoro::Task<> ServiceContainer::recoverTunnelLeftovers()
{
    // Builds the engines if need be. The container has to outlive this task, which keeps using the
    // resolver and the container after each wait.
    TunnelEngineResolver& resolver = tunnelEngineResolverProvider();
    // Covers amneziaWg too, as it shares the wireguard engine. The engines recover one after the
    // other, and the guard takes over a leftover block only when both are done.
    for (VpnProtocol protocol : {VpnProtocol::wireguard, VpnProtocol::websocket})
        co_await resolver.resolve(protocol).recover();
    // A block is no tunnel leftover: it stays, and the connect screen offers to release it.
    co_await killSwitchGuardProvider().adoptLeftover();
}

QCoro::Task<> ServiceContainer::shutDown()
{
    // Tests the slots and does not call the providers, so a sign-out or quit without any
    // connection builds nothing and returns at once. The connection goes first and is awaited, so
    // the block still holds while the tunnel comes down.
    if (_connectionManager)
        co_await _connectionManager->disconnect();
    // Sign-out and quit end the block with the connection.
    if (_killSwitchGuard)
        co_await _killSwitchGuard->release();
}

ConnectionStateModel& ServiceContainer::currentConnectionStateProvider()
{
    // The first read from a view builds the connection manager and its whole chain of engines,
    // negotiators and storage.
    if (!_connectionState)
        _connectionState = std::make_unique<ConnectionStateModel>(&connectionManagerProvider());
    return *_connectionState;
}

TransportStateModel& ServiceContainer::transportStateProvider()
{
    if (!_transportState)
        _transportState = std::make_unique<TransportStateModel>(&connectionManagerProvider(),
                                                                &transportHealthMonitorProvider());
    return *_transportState;
}

BoolState& ServiceContainer::killSwitchProvider() { return vpnPreferencesProvider().killSwitch(); }

BoolState& ServiceContainer::autoConnectProvider() { return vpnPreferencesProvider().autoConnect(); }

StringListState& ServiceContainer::splitTunnelAppsProvider() { return vpnPreferencesProvider().splitTunnelApps(); }

KillSwitch& ServiceContainer::killSwitchPlatformProvider()
{
    // The return type is spelled out because the branches return pointers to different classes. A
    // kill switch given in PlatformServices skips this choice altogether.
    return lazily(_platform.killSwitch, [this]() -> std::shared_ptr<KillSwitch> {
#if defined(Q_OS_LINUX)
        // Blocking only where the real tunnel carries the traffic; a simulated or substituted one
        // carries none.
        if (!simulateTunnel() && !_platform.tunnel.wireGuardPlugin) {
            // Root can set the firewall rules directly, provided that no needed facility is
            // reported missing.
            if (::geteuid() == 0 && NftablesKillSwitch::missingFacility().isEmpty()) {
                // The runner goes into _platform.tunnel and not into a local, because the kill
                // switch gets the object without a share in its ownership. Tunnel factories made
                // after this point are given the same runner.
                if (!_platform.tunnel.processRunner)
                    _platform.tunnel.processRunner = std::make_shared<ProcessRunner>();
                return std::make_shared<NftablesKillSwitch>(*_platform.tunnel.processRunner);
            }
            // Without root rights the block is requested from a service over the system bus.
            if (::geteuid() != 0)
                return std::make_shared<TunnelServiceKillSwitch>(QDBusConnection::systemBus());
        }
#endif
        // Reached on platforms other than Linux, with a simulated tunnel or a substituted
        // WireGuard plugin, and for root when a facility is missing. Callers get an object in each
        // case and need no null test.
        return std::make_shared<NoOpKillSwitch>();
    });
}

BoolState& ServiceContainer::allowLocalNetworkProvider() { return vpnPreferencesProvider().allowLocalNetwork(); }

KillSwitchGuard& ServiceContainer::killSwitchGuardProvider()
{
    if (!_killSwitchGuard) {
        // The guard is told the backend's host and port. port(443) fills in the default only when
        // the origin names none: an origin with port 8443 gives 8443, one without gives 443.
        const QUrl origin = apiClientProvider().origin();
        _killSwitchGuard = std::make_unique<KillSwitchGuard>(killSwitchPlatformProvider(), connectionManagerProvider(),
                                                             origin.host(), quint16(origin.port(443)));
        KillSwitchGuard* guard = _killSwitchGuard.get();
        // The gate lets the manager pass the servers it wants to reach to the guard. It is
        // installed from this side because the guard needs the manager to be built; a manager that
        // asked for the guard would close a circle. Until this provider has run, the manager has
        // no gate from the container; recoverTunnelLeftovers() runs it at start.
        connectionManagerProvider().setTransportGate(
            [guard](QList<KillSwitchEndpoint> servers) { return guard->allowTransports(std::move(servers)); });
        // The local network choice comes before the switch itself, so the guard already knows it
        // when setEnabled(true) arrives. Later changes of either come through the connections
        // below.
        guard->setAllowLocalNetwork(allowLocalNetworkProvider().value());
        guard->setEnabled(killSwitchProvider().value());
        connect(&allowLocalNetworkProvider(), &BoolState::changed, guard, &KillSwitchGuard::setAllowLocalNetwork);
        connect(&killSwitchProvider(), &BoolState::changed, guard, &KillSwitchGuard::setEnabled);
    }
    return *_killSwitchGuard;
}

} // namespace lumora
