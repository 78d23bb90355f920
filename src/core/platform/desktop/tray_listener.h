#pragma once

#include <QString>

namespace lumora {

// Tray events the desktop integration answers.
class TrayListener {
public:
    virtual ~TrayListener() = default;
    virtual void onTrayIconMouseDown() = 0;
    virtual void onTrayIconRightMouseDown() = 0;
    virtual void onTrayMenuItemClick(const QString& key) = 0;
};

} // namespace lumora
