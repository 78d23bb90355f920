/*
 * Loads the saved theme mode at construction, then stores and announces each mode set later.
 */
#include "core/theme/theme_mode_notifier.h"

#include "core/platform/key_value_store.h"

#include <QLoggingCategory>

namespace lumora {

Q_LOGGING_CATEGORY(lcTheme, "lumora.theme")

namespace {
const QString settingsStore = QStringLiteral("settings");
const QString themeModeKey = QStringLiteral("theme_mode");
} // namespace

ThemeModeNotifier::ThemeModeNotifier(KeyValueStore& store, QObject* parent)
    : QObject(parent), _store(store), _mode(ThemeMode::system)
{
    const auto stored = _store.readString(settingsStore, themeModeKey);
    // A failed read or an absent value keeps system mode.
    if (stored.isSuccess() && stored.data())
        _mode = themeModeFromName(*stored.data());
}

void ThemeModeNotifier::setThemeMode(ThemeMode mode)
{
    const auto written = _store.writeString(settingsStore, themeModeKey, themeModeName(mode));
    // A failed write is only logged: the new mode still applies to the running program.
    if (written.isFailure())
        qCWarning(lcTheme) << "theme mode not saved:" << written.error().toString();
    _mode = mode;
    emit modeChanged();
}

} // namespace lumora
