#pragma once

#include "features/update/domain/update_info.h"

#include <QCoroTask>

#include <optional>

namespace lumora {

class ApiClient;
class PackageInfoSource;

// Asks the backend for the minimum supported client version.
class UpdateService {
public:
    UpdateService(ApiClient& api, PackageInfoSource& packageInfo);

    // None when the backend cannot be asked or answers nonsense: the program stays usable.
    QCoro::Task<std::optional<UpdateInfo>> check();

    // Whether version `a` is lower than `b`, comparing the first three numeric components after
    // cutting at the first "+" or "-" (a part that is not a number counts as 0).
    static bool _isOlder(const QString& a, const QString& b);
    // The "platform" query value.
    static QString platformName();

private:
    ApiClient& _api;
    PackageInfoSource& _packageInfo;
};

} // namespace lumora
