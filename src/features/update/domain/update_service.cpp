/*
 * Compares the running version with the minimum the backend reports for this platform. check
 * returns nothing when the program's own version is unknown or the request fails, so callers must
 * treat an empty result as no verdict.
 */
#include "features/update/domain/update_service.h"

#include "core/network/api_client.h"
#include "core/platform/package_info.h"

#include <QRegularExpression>

#include <array>

namespace lumora {

namespace {
// Missing parts stay 0 and parts past the third are ignored: "1.4-beta+7" becomes {1, 4, 0} and
// "2.x.3" becomes {2, 0, 3}.
std::array<int, 3> componentsOf(const QString& version)
{
    static const QRegularExpression suffix(QStringLiteral("[+-]"));
    const QStringList parts = version.section(suffix, 0, 0).split(QLatin1Char('.'));
    std::array<int, 3> components{0, 0, 0};
    for (qsizetype i = 0; i < qsizetype(components.size()) && i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts[i].trimmed().toInt(&ok);
        components[i] = ok ? value : 0;
    }
    return components;
}
} // namespace

UpdateService::UpdateService(ApiClient& api, PackageInfoSource& packageInfo) : _api(api), _packageInfo(packageInfo) {}

QString UpdateService::platformName()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

bool UpdateService::_isOlder(const QString& a, const QString& b)
{
    // Arrays compare from the first element on and as numbers, so 1.9.0 is older than 1.10.0, and
    // equal versions are not older.
    return componentsOf(a) < componentsOf(b);
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::check()
{
    const std::optional<PackageInfo> running = _packageInfo.packageInfo();
    if (!running)
        co_return std::nullopt; // without our own version nothing can be compared
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), platformName());
    JsonConverter<AppVersionDto> converter = &AppVersionDto::fromJson;
    const Result<AppVersionDto> answer = co_await _api.get<AppVersionDto>(QStringLiteral("/app/version"), converter, query);
    if (answer.isFailure())
        co_return std::nullopt;
    const AppVersionDto& latest = answer.data();
    // Being too old does not by itself require the update; with mandatory false, required stays
    // false.
    co_return UpdateInfo{_isOlder(running->version, latest.minSupported) && latest.mandatory, running->version, latest};
}

} // namespace lumora
