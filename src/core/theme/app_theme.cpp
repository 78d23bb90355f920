/*
 * Keeps a cached dark flag that the colour getters read, recomputed when the theme mode changes or
 * refresh is called directly.
 */
#include "core/theme/app_theme.h"

#include "core/theme/app_fonts.h"
#include "core/theme/theme_mode_notifier.h"

#include <QGuiApplication>
#include <QPalette>

namespace lumora {

AppTheme::AppTheme(ThemeModeNotifier& mode, std::function<bool()> systemIsDark, QObject* parent)
    : QObject(parent), _mode(mode), _systemIsDark(std::move(systemIsDark))
{
    connect(&_mode, &ThemeModeNotifier::modeChanged, this, &AppTheme::refresh);
    _dark = computeDark();
}

bool AppTheme::computeDark() const
{
    return _mode.mode() == ThemeMode::dark || (_mode.mode() == ThemeMode::system && _systemIsDark());
}

bool AppTheme::paletteIsDark()
{
    // Lightness runs from 0 to 255, so 128 splits the range in half.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QString AppTheme::fontFamily() const
{
    return AppFonts::installed().textFamily;
}

QString AppTheme::iconFontFamily() const
{
    return AppFonts::installed().iconFamily;
}

void AppTheme::refresh()
{
    const bool dark = computeDark();
    // A switch from system to dark on a dark desktop changes no colour, so no signal is sent.
    if (dark == _dark)
        return;
    _dark = dark;
    emit darkChanged();
}

} // namespace lumora
