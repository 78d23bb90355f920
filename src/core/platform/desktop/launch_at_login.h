#pragma once

#include "core/platform/package_info.h"
#include "core/utils/result.h"

#include <QString>

namespace lumora {

// Starting the program when the user logs in to the desktop. Call setup() once before the rest.
class LaunchAtLogin {
public:
    virtual ~LaunchAtLogin() = default;

    // The program to start (an absolute path) and how it is named.
    virtual void setup(const QString& executablePath, const PackageInfo& package) = 0;
    virtual Result<bool> isEnabled() const = 0;
    virtual Result<void> enable() = 0;
    virtual Result<void> disable() = 0;
};

} // namespace lumora
