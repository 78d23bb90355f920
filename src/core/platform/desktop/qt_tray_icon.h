#pragma once

#include "core/platform/desktop/tray_icon.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;

namespace lumora {

// TrayIcon over QSystemTrayIcon: the tray host of the desktop session (XEmbed or
// StatusNotifierItem) shows the icon and the menu.
class QtTrayIcon final : public QObject, public TrayIcon {
    Q_OBJECT
public:
    explicit QtTrayIcon(QObject* parent = nullptr);
    ~QtTrayIcon() override;

    bool isAvailable() const override;
    void setListener(TrayListener* listener) override;
    Result<void> setIcon(const QString& path) override;
    void setToolTip(const QString& text) override;
    void setContextMenu(const QList<TrayMenuItem>& items) override;
    void popUpContextMenu() override;
    void destroy() override;

    // For checks of what the desktop shows.
    QSystemTrayIcon* systemTrayIcon() const { return _icon.get(); }
    QMenu* menu() const { return _menu.get(); }

private:
    static bool windowless();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<QMenu> _menu;
    std::unique_ptr<QSystemTrayIcon> _icon;
    TrayListener* _listener = nullptr;
};

} // namespace lumora
