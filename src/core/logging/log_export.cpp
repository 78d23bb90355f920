/*
 * Builds the support text and writes it out with the logs. The summary comes from a coroutine,
 * since finding the Xray program is awaited, and is handed to the writing step as plain text. That
 * step gathers everything in memory, masks each log line and only then opens the target, reporting
 * failures as a result.
 */
#include "core/logging/log_export.h"

#include "core/logging/log_redactor.h"
#include "core/platform/wireguard/tunnel_service_plugin.h"
#include "core/tunnel/desktop/xray_binary_resolver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {
QString found(const QString& program)
{
    const QString path = QStandardPaths::findExecutable(program);
    return program + QStringLiteral(" ") + (path.isEmpty() ? QStringLiteral("not found") : path);
}

QString orUnknown(const QString& value) { return value.isEmpty() ? QStringLiteral("unknown") : value; }

// Who brings WireGuard tunnels up for this process: itself when root, the tunnel service otherwise.
QString tunnelFacility()
{
    // The paths go into one arg call, so a "%1" inside a path is not taken for a placeholder.
    const QString tools = QStringLiteral("%1, %2, %3, /dev/net/tun %4")
                              .arg(found(QStringLiteral("wg")), found(QStringLiteral("ip")),
                                   found(QStringLiteral("wireguard-go")),
                                   QFileInfo::exists(QStringLiteral("/dev/net/tun")) ? QStringLiteral("present")
                                                                                       : QStringLiteral("missing"));
    // The effective user id decides, so a process raised to root counts as root and the bus is not
    // asked.
    if (::geteuid() == 0)
        return QStringLiteral("in this process (root); ") + tools;
    const QString name = QString::fromLatin1(TunnelServicePlugin::serviceName);
    QDBusConnection bus = QDBusConnection::systemBus();
    QString state = QStringLiteral("system bus unavailable");
    if (bus.isConnected()) {
        QDBusConnectionInterface* daemon = bus.interface();
        if (daemon->isServiceRegistered(name))
            state = QStringLiteral("running");
        else if (daemon->activatableServiceNames().value().contains(name))
            state = QStringLiteral("installed, starts on demand");
        else
            state = QStringLiteral("not installed");
    }
    return QStringLiteral("%1 %2; %3").arg(name, state, tools);
}

AppError exportFailed(const QString& target, const QString& why)
{
    // Every export failure carries the same code; the message tells them apart by target and
    // reason.
    return AppError{QStringLiteral("EXPORT_FAILED"), QStringLiteral("%1: %2").arg(target, why), {}};
}
} // namespace

QCoro::Task<QString> LogExport::systemSummary(QString version, XrayBinaryResolver& xray, bool simulatedTunnel)
{
    // The version is taken by value so that it is still there when the coroutine resumes after
    // this wait. An empty result is no error and shows as "not found" below.
    const std::optional<XrayBinary> core = co_await xray.resolve();
    QStringList lines{
        QStringLiteral("LumoraVPN %1").arg(version),
        QStringLiteral("System: %1, kernel %2, Qt %3")
            .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), QString::fromLatin1(qVersion())),
        QStringLiteral("Desktop: %1 (%2)")
            .arg(orUnknown(qEnvironmentVariable("XDG_CURRENT_DESKTOP")), orUnknown(qEnvironmentVariable("XDG_SESSION_TYPE"))),
        QStringLiteral("Tunnel service: %1").arg(tunnelFacility()),
        QStringLiteral("Engines: Xray %1; simulated tunnel %2")
            .arg(core ? core->path + (core->dialect == XrayBinary::Dialect::v2ray ? QStringLiteral(" (v2ray)")
                                                                                  : QStringLiteral(" (xray)"))
                      : QStringLiteral("not found"),
                 simulatedTunnel ? QStringLiteral("on") : QStringLiteral("off")),
    };
    co_return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

Result<void> LogExport::write(const QString& target, const QString& summary, const QStringList& logFiles)
{
    // The text is complete before the target is opened, so a log picked as the target is read
    // before it is truncated.
    QByteArray text = summary.toUtf8();
    for (const QString& path : logFiles) {
        QFile log(path);
        if (!log.open(QIODevice::ReadOnly))
            continue; // rotated away meanwhile
        text += "\n== " + QFileInfo(path).fileName().toUtf8() + " ==\n";
        // Records written before a rule existed are masked here too.
        for (const QByteArray& line : log.readAll().split('\n')) {
            // Splitting "a\nb\n" gives "a", "b" and an empty piece; skipping empty pieces drops
            // that last one and blank lines within the log.
            if (!line.isEmpty())
                text += LogRedactor::redact(QString::fromUtf8(line)).toUtf8() + '\n';
        }
    }
    // Created 0600 (an existing file is narrowed to it) before anything is written.
    const QByteArray native = QFile::encodeName(target);
    // O_NOFOLLOW makes the open fail when the target's last component is a symbolic link, so the
    // link's destination is not overwritten. The mode given here counts only for a file this call
    // creates.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Failure{exportFailed(target, QString::fromLocal8Bit(strerror(errno)))};
    QFile file;
    // An existing file keeps its old mode through the open, so fchmod sets it on the descriptor.
    // Once QFile has opened the descriptor, AutoCloseHandle makes it close it on every return
    // below.
    if (::fchmod(fd, 0600) != 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Failure{exportFailed(target, QStringLiteral("cannot be written"))};
    }
    // QFile buffers writes, so the flush brings an error such as a full disk to light here, while
    // it can still be returned.
    if (file.write(text) != text.size() || !file.flush())
        return Failure{exportFailed(target, file.errorString())};
    return Success();
}

} // namespace lumora
