#pragma once

#include "core/platform/desktop/tray_menu_item.h"
#include "core/utils/result.h"

#include <QList>
#include <QString>

namespace lumora {

class TrayListener;

// The program's icon in the desktop's tray, with its tooltip and context menu.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;

    // False when the desktop has no tray host; the icon then shows once one appears.
    virtual bool isAvailable() const = 0;
    // One listener at a time; null removes it.
    virtual void setListener(TrayListener* listener) = 0;
    virtual Result<void> setIcon(const QString& path) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setContextMenu(const QList<TrayMenuItem>& items) = 0;
    virtual void popUpContextMenu() = 0;
    virtual void destroy() = 0;
};

} // namespace lumora
