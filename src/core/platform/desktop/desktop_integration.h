#pragma once

#include "core/platform/desktop/tray_listener.h"
#include "core/platform/desktop/tray_menu_item.h"
#include "core/platform/window_listener.h"
#include "core/utils/result.h"
#include "features/connection/domain/connection_state.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace lumora {

class ConnectionManager;
class DesktopNotifier;
class LaunchAtLogin;
class PackageInfoSource;
class TrayIcon;
class WindowManager;

// Ties the running client to the desktop: a tray icon whose tooltip and menu follow the
// connection, notifications while the window is not in front, launch at login, and closing or
// minimising the window into the tray while a user is signed in.
class DesktopIntegration final : public QObject, public WindowListener, public TrayListener {
    Q_OBJECT
public:
    struct Facilities {
        WindowManager& window;
        TrayIcon& tray;
        DesktopNotifier& notifier;
        LaunchAtLogin& launchAtLogin;
        PackageInfoSource& packageInfo;
    };

    DesktopIntegration(ConnectionManager& manager, std::function<QCoro::Task<>()> toggle,
                       std::function<bool()> isSignedIn, Facilities facilities,
                       QString executablePath = {}, QObject* parent = nullptr);
    ~DesktopIntegration() override;

    // Starts the integration; stops at the first failing step and returns its failure.
    Result<void> init();
    // Facilities the desktop lacks ("tray host", "notification service"); the integration runs
    // without them.
    const QStringList& missingFacilities() const { return _missing; }

    // The body of the notification a new state raises after `previous`, if any.
    // `killSwitch`: the kill switch holds the connection through a drop.
    static std::optional<QString> notificationBody(TunnelStatus previous, const ConnectionState& state, bool killSwitch);
    // The eight tray menu entries for a state.
    static QList<TrayMenuItem> menuItems(const ConnectionState& state, bool launchAtLogin);

    bool launchAtLoginEnabled() const { return _launchAtLogin; }
    bool quitting() const { return _quitting; }

    // "<directory of the executable>/data/lumora/assets/images/tray_icon.png"
    QString resolveTrayIconPath() const;

    // Handler of each connection state event.
    void onState(const ConnectionState& state);
    // What the tray's "Salir" does: disconnects, then ends the program.
    QCoro::Task<> quit();
    // The same, started here without waiting.
    void startQuit() { _tasks.start(quit()); }

    // WindowListener
    void onWindowClose() override;
    void onWindowMinimize() override;
    // TrayListener
    void onTrayIconMouseDown() override;
    void onTrayIconRightMouseDown() override;
    void onTrayMenuItemClick(const QString& key) override;

private:
    void refresh(const ConnectionState& state);
    void notifyTransition(const ConnectionState& state);
    void showWindow();
    void switchLaunchAtLogin();

    ConnectionManager& _manager;
    std::function<QCoro::Task<>()> _toggle;
    std::function<bool()> _isSignedIn;
    Facilities _facilities;
    QString _executablePath;
    bool _launchAtLogin = false;
    bool _quitting = false;
    TunnelStatus _lastStatus = TunnelStatus::disconnected;
    QList<TrayMenuItem> _shownMenu;
    QStringList _missing;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
