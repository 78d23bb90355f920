#include "core/platform/linux/desktop_system_proxy.h"

#include <QStandardPaths>

namespace lumora {

namespace {
const QString proxySchema = QStringLiteral("org.gnome.system.proxy");
const QString socksSchema = QStringLiteral("org.gnome.system.proxy.socks");
const QString kdeFile = QStringLiteral("kioslaverc");
const QString kdeGroup = QStringLiteral("Proxy Settings");
} // namespace

DesktopSystemProxy::DesktopSystemProxy(ProcessRunner& runner) : _runner(runner) {}

QCoro::Task<std::optional<QString>> DesktopSystemProxy::gsettingsGet(QString schema, QString key)
{
    const QStringList arguments{QStringLiteral("get"), schema, key};
    const ProcessOutput out = co_await _runner.run(QStringLiteral("gsettings"), arguments);
    if (!out.started || out.exitCode != 0)
        co_return std::nullopt;
    co_return QString::fromUtf8(out.standardOutput).trimmed();
}

QCoro::Task<bool> DesktopSystemProxy::gsettingsSet(QString schema, QString key, QString value)
{
    const QStringList arguments{QStringLiteral("set"), schema, key, value};
    const ProcessOutput out = co_await _runner.run(QStringLiteral("gsettings"), arguments);
    co_return out.started && out.exitCode == 0;
}

QCoro::Task<bool> DesktopSystemProxy::enableGnome()
{
    // Values are kept in gsettings' own text form, so they go back exactly as they were.
    const auto mode = co_await gsettingsGet(proxySchema, QStringLiteral("mode"));
    if (!mode)
        co_return false;
    const auto host = co_await gsettingsGet(socksSchema, QStringLiteral("host"));
    const auto port = co_await gsettingsGet(socksSchema, QStringLiteral("port"));
    if (!host || !port)
        co_return false;
    if (!_gnome)
        _gnome = GnomeSaved{*mode, *host, *port};
    const bool hostSet = co_await gsettingsSet(socksSchema, QStringLiteral("host"), QStringLiteral("'127.0.0.1'"));
    const bool portSet = co_await gsettingsSet(socksSchema, QStringLiteral("port"), QStringLiteral("10808"));
    const bool modeSet = co_await gsettingsSet(proxySchema, QStringLiteral("mode"), QStringLiteral("'manual'"));
    co_return hostSet && portSet && modeSet;
}

QCoro::Task<std::optional<QString>> DesktopSystemProxy::kdeRead(QString key)
{
    const QStringList arguments{QStringLiteral("--file"), kdeFile, QStringLiteral("--group"), kdeGroup,
                                QStringLiteral("--key"), key};
    const ProcessOutput out = co_await _runner.run(QStringLiteral("kreadconfig5"), arguments);
    if (!out.started || out.exitCode != 0)
        co_return std::nullopt;
    co_return QString::fromUtf8(out.standardOutput).trimmed();
}

QCoro::Task<bool> DesktopSystemProxy::kdeWrite(QString key, QString value)
{
    const QStringList arguments{QStringLiteral("--file"), kdeFile, QStringLiteral("--group"), kdeGroup,
                                QStringLiteral("--key"), key, value};
    const ProcessOutput out = co_await _runner.run(QStringLiteral("kwriteconfig5"), arguments);
    co_return out.started && out.exitCode == 0;
}

QCoro::Task<> DesktopSystemProxy::kdeNotify()
{
    // Running KDE programs re-read their proxy settings on this signal.
    const QStringList arguments{QStringLiteral("--type=signal"), QStringLiteral("/KIO/Scheduler"),
                                QStringLiteral("org.kde.KIO.Scheduler.reparseSlaveConfiguration"), QStringLiteral("string:")};
    co_await _runner.run(QStringLiteral("dbus-send"), arguments);
}

QCoro::Task<bool> DesktopSystemProxy::enableKde()
{
    if (QStandardPaths::findExecutable(QStringLiteral("kwriteconfig5")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("kreadconfig5")).isEmpty())
        co_return false;
    const auto type = co_await kdeRead(QStringLiteral("ProxyType"));
    const auto socks = co_await kdeRead(QStringLiteral("socksProxy"));
    if (!type || !socks)
        co_return false;
    if (!_kde)
        _kde = KdeSaved{*type, *socks};
    const bool socksSet = co_await kdeWrite(QStringLiteral("socksProxy"), QStringLiteral("socks://127.0.0.1 10808"));
    const bool typeSet = co_await kdeWrite(QStringLiteral("ProxyType"), QStringLiteral("1"));
    co_await kdeNotify();
    co_return socksSet && typeSet;
}

QCoro::Task<bool> DesktopSystemProxy::enable()
{
    bool applied = false;
    if (!QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        applied = co_await enableGnome();
    if (co_await enableKde())
        applied = true;
    co_return applied;
}

QCoro::Task<> DesktopSystemProxy::disable()
{
    if (const auto saved = std::exchange(_gnome, std::nullopt)) {
        co_await gsettingsSet(proxySchema, QStringLiteral("mode"), saved->mode);
        co_await gsettingsSet(socksSchema, QStringLiteral("host"), saved->host);
        co_await gsettingsSet(socksSchema, QStringLiteral("port"), saved->port);
    }
    if (const auto saved = std::exchange(_kde, std::nullopt)) {
        co_await kdeWrite(QStringLiteral("ProxyType"), saved->type.isEmpty() ? QStringLiteral("0") : saved->type);
        co_await kdeWrite(QStringLiteral("socksProxy"), saved->socks);
        co_await kdeNotify();
    }
}

} // namespace lumora
