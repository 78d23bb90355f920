#pragma once

#include "core/theme/theme_mode.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumora {

class KeyValueStore;

// The user's theme mode, kept under "theme_mode" in the "settings" store.
class ThemeModeNotifier final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through services.themeMode")
    // "light", "dark" or "system".
    Q_PROPERTY(QString mode READ modeName NOTIFY modeChanged)
public:
    explicit ThemeModeNotifier(KeyValueStore& store, QObject* parent = nullptr);

    ThemeMode mode() const { return _mode; }
    QString modeName() const { return themeModeName(_mode); }

    // Starts the store write and publishes the mode at once.
    void setThemeMode(ThemeMode mode);
    Q_INVOKABLE void setThemeMode(const QString& name) { setThemeMode(themeModeFromName(name)); }

signals:
    void modeChanged();

private:
    KeyValueStore& _store;
    ThemeMode _mode;
};

} // namespace lumora
