#pragma once

#include <QString>

namespace lumora {

// The device name and platform this system registers under.
struct DevicePlatform {
    QString deviceName;
    QString platform;

    static DevicePlatform current()
    {
#ifdef Q_OS_MACOS
        return {QStringLiteral("macOS device"), QStringLiteral("macOS")};
#else
        return {QStringLiteral("Linux device"), QStringLiteral("Linux")};
#endif
    }
};

} // namespace lumora
