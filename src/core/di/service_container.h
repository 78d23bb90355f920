#pragma once

#include "core/tunnel/tunnel_engine_factory.h"
#include "features/auth/domain/user_role.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>

Q_MOC_INCLUDE("core/router/app_router.h")
Q_MOC_INCLUDE("core/theme/theme_mode_notifier.h")
Q_MOC_INCLUDE("core/l10n/locale_notifier.h")
Q_MOC_INCLUDE("features/connection/domain/kill_switch_guard.h")
Q_MOC_INCLUDE("features/auth/presentation/auth_notifier.h")
Q_MOC_INCLUDE("core/di/string_state.h")
Q_MOC_INCLUDE("core/di/bool_state.h")
Q_MOC_INCLUDE("features/connection/presentation/connection_state_model.h")
Q_MOC_INCLUDE("features/connection/presentation/transport_state_model.h")
Q_MOC_INCLUDE("core/di/async_value.h")

namespace lumora {

class ApiClient;
class Clipboard;
class ManagementRepository;
class ShareSheet;
class BoolState;
class VpnPreferences;
class Connectivity;
class ConnectionManager;
class ConnectionStateModel;
class KillSwitch;
class KillSwitchGuard;
class StringListState;
class TransportStateModel;
class QuickConnect;
class SelectedProtocolPinNotifier;
class ConfigCache;
class ConnectionNegotiator;
class ConnectionRepository;
class MultiTransportNegotiator;
class TransportHealthMonitor;
class TunnelEngine;
class TunnelEngineResolver;
class AppRouter;
class AsyncValue;
class AuthNotifier;
class AuthRepository;
class BandwidthRepository;
class DeviceIdentityManager;
class DeviceRepository;
class SecureKeyStorage;
class Clock;
class KeyValueStore;
class KillSwitch;
class PackageInfoSource;
class SecureStorage;
class ServerRepository;
class StringState;
class ThemeModeNotifier;
class LocaleNotifier;
class ManualPaymentRepository;
class SubscriptionRepository;
class VoucherRepository;
class UpdateService;
class UrlOpener;
class WindowManager;
class TrayIcon;
class DesktopNotifier;
class LaunchAtLogin;
class DesktopIntegration;

// Platform facilities the container uses instead of building the real ones. Tests fill these in.
struct PlatformServices {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<KeyValueStore> keyValueStore;
    std::shared_ptr<SecureStorage> secureStorage;
    std::shared_ptr<WindowManager> windowManager;
    std::shared_ptr<PackageInfoSource> packageInfo;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<ShareSheet> shareSheet;
    std::shared_ptr<Connectivity> connectivity;
    std::shared_ptr<TrayIcon> trayIcon;
    std::shared_ptr<DesktopNotifier> desktopNotifier;
    std::shared_ptr<LaunchAtLogin> launchAtLogin;
    std::shared_ptr<KillSwitch> killSwitch;
    // The simulated tunnel; by default as the command line and environment ask.
    std::optional<bool> simulateTunnel;
    // The tunnel engines' facilities (WireGuard service, processes, system proxy, native channel).
    TunnelPlatform tunnel;
    // Port of the transport health probe; 443 by default.
    std::optional<quint16> healthProbePort;
    // The platform's default route (a link the program was started with); "/" when empty.
    QString initialLocation;
};

// The program's service registry: every long-lived service, built on first use and kept for the
// container's life.
class ServiceContainer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through services")
    // Entries views reach from QML as `services.<name>`; each is built on first read.
    Q_PROPERTY(lumora::AppRouter* appRouter READ appRouterForViews CONSTANT)
    Q_PROPERTY(lumora::ThemeModeNotifier* themeMode READ themeModeForViews CONSTANT)
    Q_PROPERTY(lumora::LocaleNotifier* locale READ localeForViews CONSTANT)
    Q_PROPERTY(lumora::AuthNotifier* authNotifier READ authNotifierForViews CONSTANT)
    Q_PROPERTY(lumora::StringState* selectedServerId READ selectedServerIdForViews CONSTANT)
    Q_PROPERTY(lumora::StringState* selectedCountry READ selectedCountryForViews CONSTANT)
    Q_PROPERTY(lumora::ConnectionStateModel* connectionState READ connectionStateForViews CONSTANT)
    Q_PROPERTY(lumora::TransportStateModel* transportState READ transportStateForViews CONSTANT)
    Q_PROPERTY(lumora::BoolState* showTransportDetails READ showTransportDetailsForViews CONSTANT)
    Q_PROPERTY(lumora::AsyncValue* serverList READ serverListForViews CONSTANT)
    Q_PROPERTY(lumora::AsyncValue* devices READ devicesForViews CONSTANT)
    Q_PROPERTY(lumora::AsyncValue* bandwidthUsage READ bandwidthUsageForViews CONSTANT)
public:
    explicit ServiceContainer(PlatformServices platform = {}, QObject* parent = nullptr);
    ~ServiceContainer() override;

    // Platform facilities.
    Clock& clock();
    KeyValueStore& keyValueStore();
    WindowManager& windowManager();
    PackageInfoSource& packageInfo();
    UrlOpener& urlOpener();
    Clipboard& clipboard();
    ShareSheet& shareSheet();
    Connectivity& connectivity();
    TrayIcon& trayIcon();
    DesktopNotifier& desktopNotifier();
    LaunchAtLogin& launchAtLogin();

    // Registry entries.
    SecureStorage& secureStorageProvider();
    ApiClient& apiClientProvider();
    ThemeModeNotifier& themeModeProvider();
    LocaleNotifier& localeProvider();
    UpdateService& updateServiceProvider();
    // Optional UpdateInfo of the latest check; checks again every 24 hours.
    AsyncValue& appUpdateProvider();
    SecureKeyStorage& secureKeyStorageProvider();
    AuthRepository& authRepositoryProvider();
    DeviceRepository& deviceRepositoryProvider();
    DeviceIdentityManager& deviceIdentityManagerProvider();
    // Starts the stored-session check when first built.
    AuthNotifier& authNotifierProvider();
    // The signed-in user's role; `user` while nobody is signed in. Follows the sign-in state.
    UserRole userRoleProvider();
    // Starts at the platform's initial location; rebuilt (back to it) when the role changes.
    AppRouter& appRouterProvider();
    // The server or country the user picked for the next connect; empty when none.
    StringState& selectedServerIdProvider();
    StringState& selectedCountryProvider();
    ManagementRepository& managementRepositoryProvider();
    // ManagementOverviewDto of the manager's scope (auto-disposed).
    AsyncValue& managementOverviewProvider();
    // ManagedClientDto of one client, one entry per id (auto-disposed).
    AsyncValue& clientDetailProvider(const QString& clientId);
    // The search text of the management overview.
    StringState& managementSearchProvider();
    // The service's download page, named in client invitations: the "download_page" setting, or
    // the public download page when unset.
    QString downloadPageProvider();
    ServerRepository& serverRepositoryProvider();
    BandwidthRepository& bandwidthRepositoryProvider();
    // Screen data, fetched while a view observes them and dropped when none does.
    // QList<ServerDto> ordered by load.
    AsyncValue& serverListProvider();
    // QList<DeviceDto>.
    AsyncValue& devicesProvider();
    // BandwidthUsageDto; fetched again every 60 s while observed.
    AsyncValue& bandwidthUsageProvider();
    SubscriptionRepository& subscriptionRepositoryProvider();
    // Optional SubscriptionDto; a failed fetch reads as no subscription. Auto-disposed.
    AsyncValue& subscriptionProvider();
    // List of PlanDto, or the fetch's AppError. Auto-disposed.
    AsyncValue& plansProvider();
    VoucherRepository& voucherRepositoryProvider();
    ManualPaymentRepository& manualPaymentRepositoryProvider();

    // Connection.
    ConnectionRepository& connectionRepositoryProvider();
    ConfigCache& configCacheProvider();
    // The engine shared by wireguard and amneziaWg.
    TunnelEngine& tunnelEngineProvider();
    TunnelEngineResolver& tunnelEngineResolverProvider();
    TransportHealthMonitor& transportHealthMonitorProvider();
    ConnectionNegotiator& connectionNegotiatorProvider();
    MultiTransportNegotiator& multiTransportNegotiatorProvider();
    ConnectionManager& connectionManagerProvider();
    // The tray's connect/disconnect action.
    QuickConnect& quickConnectToggleProvider();
    // In memory, true at every start; the settings screen writes them.
    // The VPN preferences' one owner; the entries below are its parts.
    VpnPreferences& vpnPreferencesProvider();
    BoolState& showTransportDetailsProvider();
    BoolState& autoUpgradeTransportProvider();
    SelectedProtocolPinNotifier& selectedProtocolPinProvider();
    // The connection state as the screens show it, and the transport displays' inputs (the
    // manager's active profile and available profiles, the health monitor's live state).
    ConnectionStateModel& currentConnectionStateProvider();
    TransportStateModel& transportStateProvider();

    // Settings, kept in the "settings" store.
    BoolState& killSwitchProvider();
    BoolState& autoConnectProvider();
    StringListState& splitTunnelAppsProvider();
    KillSwitch& killSwitchPlatformProvider();
    // Keeps the platform's block in place while the kill switch is on and a connection wanted.
    KillSwitchGuard& killSwitchGuardProvider();
    BoolState& allowLocalNetworkProvider();

    // Tray, notifications, launch at login and the window's close rules; start-up runs its init.
    DesktopIntegration& desktopIntegrationProvider();

    // At start: a tunnel, a core or a system proxy setting an earlier run left behind goes; a
    // block it left stays, known to the kill switch guard.
    QCoro::Task<> recoverTunnelLeftovers();
    // On the way out (quit, sign-out): the connection, if any was made, goes down, and the block.
    QCoro::Task<> shutDown();

signals:
    void userRoleChanged(lumora::UserRole role);

private:
    bool simulateTunnel() const;
    AppRouter* appRouterForViews() { return &appRouterProvider(); }
    ThemeModeNotifier* themeModeForViews() { return &themeModeProvider(); }
    LocaleNotifier* localeForViews() { return &localeProvider(); }
    AuthNotifier* authNotifierForViews() { return &authNotifierProvider(); }
    StringState* selectedServerIdForViews() { return &selectedServerIdProvider(); }
    StringState* selectedCountryForViews() { return &selectedCountryProvider(); }
    ConnectionStateModel* connectionStateForViews() { return &currentConnectionStateProvider(); }
    TransportStateModel* transportStateForViews() { return &transportStateProvider(); }
    BoolState* showTransportDetailsForViews() { return &showTransportDetailsProvider(); }
    AsyncValue* serverListForViews() { return &serverListProvider(); }
    AsyncValue* devicesForViews() { return &devicesProvider(); }
    AsyncValue* bandwidthUsageForViews() { return &bandwidthUsageProvider(); }

    PlatformServices _platform;
    // Before everything that reads the preferences, so it goes after them.
    std::unique_ptr<VpnPreferences> _vpnPreferences;
    std::unique_ptr<ApiClient> _apiClient;
    std::unique_ptr<ThemeModeNotifier> _themeMode;
    std::unique_ptr<LocaleNotifier> _locale;
    std::unique_ptr<UpdateService> _updateService;
    std::unique_ptr<AsyncValue> _appUpdate;
    std::unique_ptr<SecureKeyStorage> _secureKeyStorage;
    std::unique_ptr<AuthRepository> _authRepository;
    std::unique_ptr<DeviceRepository> _deviceRepository;
    std::unique_ptr<DeviceIdentityManager> _deviceIdentityManager;
    std::unique_ptr<AuthNotifier> _authNotifier;
    UserRole _userRole = UserRole::user;
    std::unique_ptr<AppRouter> _appRouter;
    std::unique_ptr<StringState> _selectedServerId;
    std::unique_ptr<StringState> _selectedCountry;
    std::unique_ptr<ServerRepository> _serverRepository;
    std::unique_ptr<BandwidthRepository> _bandwidthRepository;
    std::unique_ptr<AsyncValue> _serverList;
    std::unique_ptr<AsyncValue> _devices;
    std::unique_ptr<AsyncValue> _bandwidthUsage;
    std::unique_ptr<SubscriptionRepository> _subscriptionRepository;
    std::unique_ptr<AsyncValue> _subscription;
    std::unique_ptr<AsyncValue> _plans;
    std::unique_ptr<VoucherRepository> _voucherRepository;
    std::unique_ptr<ManualPaymentRepository> _manualPaymentRepository;
    // Connection entries, in build order so that users go before what they use.
    std::unique_ptr<ConnectionRepository> _connectionRepository;
    std::unique_ptr<ConfigCache> _configCache;
    std::shared_ptr<TunnelEngine> _tunnelEngine;
    std::unique_ptr<TunnelEngineResolver> _tunnelEngineResolver;
    std::unique_ptr<TransportHealthMonitor> _transportHealthMonitor;
    std::unique_ptr<ConnectionNegotiator> _connectionNegotiator;
    std::unique_ptr<MultiTransportNegotiator> _multiTransportNegotiator;
    std::unique_ptr<ConnectionManager> _connectionManager;
    std::unique_ptr<QuickConnect> _quickConnect;
    std::unique_ptr<SelectedProtocolPinNotifier> _selectedProtocolPin;
    std::unique_ptr<ConnectionStateModel> _connectionState;
    std::unique_ptr<TransportStateModel> _transportState;
    std::unique_ptr<KillSwitchGuard> _killSwitchGuard;
    std::unique_ptr<ManagementRepository> _managementRepository;
    std::unique_ptr<AsyncValue> _managementOverview;
    std::map<QString, std::unique_ptr<AsyncValue>> _clientDetails;
    std::unique_ptr<StringState> _managementSearch;
    // Last: it listens to the connection manager and the platform facilities above.
    std::unique_ptr<DesktopIntegration> _desktopIntegration;
};

} // namespace lumora
