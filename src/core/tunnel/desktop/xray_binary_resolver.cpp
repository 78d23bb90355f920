/*
 * Finds an Xray or V2Ray program and tells which of the two it is. resolve first tests fixed file
 * locations in order of preference: the environment variable, folders near the application, then
 * the user's configuration folder. If none is a file, it runs the which command for xray and then
 * for v2ray. The runner is used across suspensions, so it and the resolver must outlive the task.
 */
#include "core/tunnel/desktop/xray_binary_resolver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace lumora {

namespace {
QString join(const QStringList& parts) { return parts.join(QLatin1Char('/')); }
} // namespace

XrayBinaryResolver::XrayBinaryResolver(ProcessRunner& runner) : _runner(runner) {}

XrayBinary::Dialect XrayBinaryResolver::dialectOf(const QString& path)
{
    // Only the file name counts: "/opt/v2ray/xray" is the xray dialect, "/opt/bin/v2ray" the v2ray
    // one.
    return QFileInfo(path).fileName().startsWith(QLatin1String("v2ray")) ? XrayBinary::Dialect::v2ray
                                                                         : XrayBinary::Dialect::xray;
}

QCoro::Task<QString> XrayBinaryResolver::which(QString name)
{
    const QStringList arguments{name};
    const ProcessOutput out = co_await _runner.run(QStringLiteral("which"), arguments);
    // which exits non-zero when it finds nothing, so a missing program and a failed start both
    // give an empty string.
    if (!out.started || out.exitCode != 0)
        co_return QString();
    co_return QString::fromLocal8Bit(out.standardOutput).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QCoro::Task<std::optional<XrayBinary>> XrayBinaryResolver::resolve()
{
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("LUMORA_XRAY_BIN");
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    const QString dir = QCoreApplication::applicationDirPath();
    if (!dir.isEmpty()) {
        candidates << join({dir, QStringLiteral("bin"), QStringLiteral("xray")});
        candidates << join({dir, QStringLiteral(".."), QStringLiteral("Resources"), QStringLiteral("bin"), QStringLiteral("xray")});
    }
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (!home.isEmpty())
        candidates << join({home, QStringLiteral(".config"), QStringLiteral("lumoravpn"), QStringLiteral("bin"), QStringLiteral("xray")});
    for (const QString& candidate : candidates) {
        // A path from the environment that is not a file is passed over, and the search goes on.
        if (QFileInfo(candidate).isFile())
            co_return XrayBinary{candidate, dialectOf(candidate)};
    }
    const QString onPath = co_await which(QStringLiteral("xray"));
    if (!onPath.isEmpty())
        co_return XrayBinary{onPath, XrayBinary::Dialect::xray};
    const QString v2ray = co_await which(QStringLiteral("v2ray"));
    if (!v2ray.isEmpty())
        co_return XrayBinary{v2ray, XrayBinary::Dialect::v2ray};
    co_return std::nullopt;
}

} // namespace lumora
