/*
 * Returns the name, version and build number fixed at compile time, so the optional is always
 * filled.
 */
#include "core/platform/package_info.h"

#include "build_info.h"

namespace lumora {

std::optional<PackageInfo> BuildPackageInfoSource::packageInfo() const
{
    return PackageInfo{QStringLiteral(LUMORA_APP_NAME), QStringLiteral(LUMORA_VERSION),
                       QStringLiteral(LUMORA_BUILD_NUMBER)};
}

} // namespace lumora
