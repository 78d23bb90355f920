/*
 * Holds the tray's state as plain fields that tests read, and passes simulated clicks to the
 * registered listener. Each menu update replaces the whole list and raises a counter, so a test
 * can tell a rebuild from an unchanged menu.
 */
#pragma once

#include "core/platform/desktop/tray_icon.h"
#include "core/platform/desktop/tray_listener.h"

#include <functional>

namespace lumora::test {

// A tray that keeps what it was told to show; tests click it through the listener.
class FakeTrayIcon final : public TrayIcon {
public:
    bool available = true;
    TrayListener* listener = nullptr;
    QString iconPath;
    QString toolTip;
    QList<TrayMenuItem> menu;
    int menuBuilds = 0;
    int menuPopUps = 0;
    bool destroyed = false;
    std::function<void()> onDestroy;

    bool isAvailable() const override { return available; }
    void setListener(TrayListener* l) override { listener = l; }
    Result<void> setIcon(const QString& path) override
    {
        iconPath = path;
        return Success();
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setContextMenu(const QList<TrayMenuItem>& items) override
    {
        menu = items;
        ++menuBuilds;
    }
    void popUpContextMenu() override { ++menuPopUps; }
    void destroy() override
    {
        // Set before the callback runs, so the callback already sees the tray as destroyed.
        destroyed = true;
        if (onDestroy)
            onDestroy();
    }

    // The pointer leads into `menu` and must not be kept past the next setContextMenu.
    const TrayMenuItem* item(const QString& key) const
    {
        for (const TrayMenuItem& entry : menu)
            if (entry.key == key)
                return &entry;
        return nullptr;
    }
    void click(const QString& key)
    {
        // The key isn't looked up in `menu`, so a click on an absent entry is delivered too.
        if (listener)
            listener->onTrayMenuItemClick(key);
    }
};

} // namespace lumora::test
