#pragma once

#include <QString>

namespace lumora {

enum class ThemeMode { light, dark, system };

// The stored names; anything but "light" and "dark" reads as system mode.
QString themeModeName(ThemeMode mode);
ThemeMode themeModeFromName(const QString& name);

} // namespace lumora
