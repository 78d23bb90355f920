#pragma once

#include <QString>

namespace lumora {

// One entry of the tray's context menu. Clicks report the entry's key.
struct TrayMenuItem {
    enum class Kind { item, separator, checkbox };

    Kind kind = Kind::item;
    QString key;
    QString label;
    bool enabled = true;
    bool checked = false;

    static TrayMenuItem separator() { return {.kind = Kind::separator}; }
    bool operator==(const TrayMenuItem&) const = default;
};

} // namespace lumora
