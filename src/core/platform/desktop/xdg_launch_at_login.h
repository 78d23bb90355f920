#pragma once

#include "core/platform/desktop/launch_at_login.h"

namespace lumora {

// Launch at login through an XDG autostart entry ("lumoravpn.desktop" in the user's autostart
// directory), which every freedesktop session starts at login.
class XdgLaunchAtLogin final : public LaunchAtLogin {
public:
    // `autostartDir` empty: "$XDG_CONFIG_HOME/autostart".
    explicit XdgLaunchAtLogin(QString autostartDir = {});

    void setup(const QString& executablePath, const PackageInfo& package) override;
    Result<bool> isEnabled() const override;
    Result<void> enable() override;
    Result<void> disable() override;

    QString entryPath() const;
    // The Exec value that runs `program` exactly as given, whatever characters its path holds.
    static QString execValue(const QString& program);

private:
    QString _autostartDir;
    QString _executablePath;
    QString _appName;
};

} // namespace lumora
