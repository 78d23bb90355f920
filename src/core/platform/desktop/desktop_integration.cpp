#include "core/platform/desktop/desktop_integration.h"

#include "core/platform/desktop/desktop_notifier.h"
#include "core/platform/desktop/launch_at_login.h"
#include "core/platform/desktop/tray_icon.h"
#include "core/platform/desktop/tray_status.h"
#include "core/platform/package_info.h"
#include "core/platform/window_manager.h"
#include "features/connection/domain/connection_manager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

namespace lumora {

namespace {
Q_LOGGING_CATEGORY(lcDesktop, "lumora.desktop")

const QString appName = QStringLiteral("LumoraVPN");

AppError stepError(const QString& message) { return AppError{QStringLiteral("DESKTOP_INTEGRATION_FAILED"), message, {}}; }
} // namespace

DesktopIntegration::DesktopIntegration(ConnectionManager& manager, std::function<QCoro::Task<>()> toggle,
                                       std::function<bool()> isSignedIn, Facilities facilities,
                                       QString executablePath, QObject* parent)
    : QObject(parent), _manager(manager), _toggle(std::move(toggle)), _isSignedIn(std::move(isSignedIn)),
      _facilities(facilities),
      _executablePath(executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(executablePath))
{
}

DesktopIntegration::~DesktopIntegration()
{
    _facilities.window.setListener(nullptr);
    _facilities.tray.setListener(nullptr);
}

Result<void> DesktopIntegration::init()
{
    _facilities.window.setListener(this);
    _facilities.window.setPreventClose(true);

    const std::optional<PackageInfo> package = _facilities.packageInfo.packageInfo();
    if (!package)
        return Failure{stepError(QStringLiteral("no package information"))};

    _facilities.launchAtLogin.setup(_executablePath, *package);
    const Result<bool> enabled = _facilities.launchAtLogin.isEnabled();
    if (enabled.isFailure())
        return Failure{enabled.error()};
    _launchAtLogin = enabled.data();

    const Result<void> notifier = _facilities.notifier.setup(appName);
    if (notifier.isFailure())
        return notifier;
    if (!_facilities.notifier.isAvailable())
        _missing << QStringLiteral("notification service");

    _facilities.tray.setListener(this);
    const Result<void> icon = _facilities.tray.setIcon(resolveTrayIconPath());
    if (icon.isFailure())
        return icon;
    if (!_facilities.tray.isAvailable())
        _missing << QStringLiteral("tray host");

    refresh(_manager.currentState());
    connect(&_manager, &ConnectionManager::stateChanged, this, &DesktopIntegration::onState);
    return Success();
}

QString DesktopIntegration::resolveTrayIconPath() const
{
    return QFileInfo(_executablePath).absolutePath() + QStringLiteral("/data/lumora/assets/images/tray_icon.png");
}

std::optional<QString> DesktopIntegration::notificationBody(TunnelStatus previous, const ConnectionState& state,
                                                           bool killSwitch)
{
    switch (state.status) {
    case TunnelStatus::connected:
        return QStringLiteral("Conectado a ") + TrayStatus::serverOf(state) + QStringLiteral(". Tu tráfico está protegido.");
    case TunnelStatus::disconnected:
        if (previous == TunnelStatus::connected || previous == TunnelStatus::reconnecting)
            return QStringLiteral("VPN desconectada. Tu tráfico ya no está protegido.");
        return std::nullopt;
    case TunnelStatus::failed:
        return QStringLiteral("Se perdió la conexión con el servidor VPN.");
    case TunnelStatus::reconnecting:
        // Nothing else tells a user with a hidden window why internet stopped.
        if (killSwitch && previous == TunnelStatus::connected)
            return QStringLiteral("Conexión protegida: reconectando. El kill switch bloquea internet hasta que la VPN vuelva.");
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

QList<TrayMenuItem> DesktopIntegration::menuItems(const ConnectionState& state, bool launchAtLogin)
{
    const TrayStatus status = TrayStatus::of(state);
    const bool connected = tunnelIsUp(state.status);
    return {
        {.key = QStringLiteral("status"), .label = status.label, .enabled = false},
        TrayMenuItem::separator(),
        {.key = QStringLiteral("toggle"), .label = connected ? QStringLiteral("Desconectar") : QStringLiteral("Conectar"),
         .enabled = !status.busy},
        {.key = QStringLiteral("show"), .label = QStringLiteral("Abrir LumoraVPN")},
        TrayMenuItem::separator(),
        {.kind = TrayMenuItem::Kind::checkbox, .key = QStringLiteral("autostart"),
         .label = QStringLiteral("Iniciar con el sistema"), .checked = launchAtLogin},
        TrayMenuItem::separator(),
        {.key = QStringLiteral("quit"), .label = QStringLiteral("Salir")},
    };
}

void DesktopIntegration::onState(const ConnectionState& state)
{
    notifyTransition(state);
    refresh(state);
}

void DesktopIntegration::refresh(const ConnectionState& state)
{
    // Traffic samples change the state every second but never the tray; rebuilding the menu
    // for them kept a client hidden in the tray busy. The tooltip repeats the menu's status
    // label, so an unchanged menu means an unchanged tray.
    QList<TrayMenuItem> menu = menuItems(state, _launchAtLogin);
    if (menu == _shownMenu)
        return;
    _shownMenu = std::move(menu);
    _facilities.tray.setToolTip(QStringLiteral("LumoraVPN — ") + TrayStatus::of(state).label);
    _facilities.tray.setContextMenu(_shownMenu);
}

void DesktopIntegration::notifyTransition(const ConnectionState& state)
{
    const TunnelStatus previous = _lastStatus;
    _lastStatus = state.status;
    if (previous == state.status)
        return;
    // The user is looking at the application already.
    if (_facilities.window.isVisible() && _facilities.window.isFocused())
        return;
    if (const std::optional<QString> body = notificationBody(previous, state, _manager.killSwitchEnabled()))
        _facilities.notifier.show(appName, *body);
}

void DesktopIntegration::showWindow()
{
    _facilities.window.show();
    _facilities.window.restore();
    _facilities.window.focus();
}

void DesktopIntegration::onWindowClose()
{
    if (_quitting)
        return;
    if (_isSignedIn()) {
        // Without a tray host a hidden window has no icon to come back from: end as "quit" does.
        if (_facilities.tray.isAvailable())
            _facilities.window.hide();
        else
            _tasks.start(quit());
        return;
    }
    // A tunnel may still be up (a session that expired while connected): it goes down first.
    _tasks.start(quit());
}

void DesktopIntegration::onWindowMinimize()
{
    // Without a tray host the window stays minimised, where the desktop shows it.
    if (_facilities.tray.isAvailable())
        _facilities.window.hide();
}

void DesktopIntegration::onTrayIconMouseDown() { showWindow(); }

void DesktopIntegration::onTrayIconRightMouseDown() { _facilities.tray.popUpContextMenu(); }

void DesktopIntegration::onTrayMenuItemClick(const QString& key)
{
    if (key == QStringLiteral("toggle"))
        _tasks.start(_toggle());
    else if (key == QStringLiteral("show"))
        showWindow();
    else if (key == QStringLiteral("autostart"))
        switchLaunchAtLogin();
    else if (key == QStringLiteral("quit"))
        _tasks.start(quit());
}

void DesktopIntegration::switchLaunchAtLogin()
{
    LaunchAtLogin& launch = _facilities.launchAtLogin;
    const Result<void> switched = _launchAtLogin ? launch.disable() : launch.enable();
    if (switched.isFailure())
        qCWarning(lcDesktop) << "launch at login:" << switched.error().toString();
    // The tick shows what the desktop will do, whatever the switch managed. The tray may have
    // flipped its own tick on the click, so the menu is set again even when nothing changed.
    const Result<bool> enabled = launch.isEnabled();
    if (enabled.isSuccess())
        _launchAtLogin = enabled.data();
    else
        qCWarning(lcDesktop) << "launch at login:" << enabled.error().toString();
    _shownMenu.clear();
    refresh(_manager.currentState());
}

QCoro::Task<> DesktopIntegration::quit()
{
    // A second "Salir" while the first still disconnects starts nothing new.
    if (_quitting)
        co_return;
    _quitting = true;
    co_await _manager.disconnect();
    _facilities.tray.destroy();
    _facilities.window.destroy();
}

} // namespace lumora
