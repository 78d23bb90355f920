#pragma once

#include <QString>

#include <optional>

namespace lumora {

struct PackageInfo {
    QString appName;
    QString version;
    QString buildNumber;
    bool operator==(const PackageInfo&) const = default;
};

// The running application's own name, version and build number, when the platform can tell.
class PackageInfoSource {
public:
    virtual ~PackageInfoSource() = default;
    virtual std::optional<PackageInfo> packageInfo() const = 0;
};

// Reads what the build compiled in.
class BuildPackageInfoSource final : public PackageInfoSource {
public:
    std::optional<PackageInfo> packageInfo() const override;
};

} // namespace lumora
