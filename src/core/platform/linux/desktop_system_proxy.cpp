#include "core/platform/linux/desktop_system_proxy.h"

#include "core/platform/private_directory.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace lumora {

namespace {
const QString proxySchema = QStringLiteral("org.gnome.system.proxy");
const QString socksSchema = QStringLiteral("org.gnome.system.proxy.socks");
const QString kdeFile = QStringLiteral("kioslaverc");
const QString kdeProxyGroup = QStringLiteral("Proxy Settings");

Q_LOGGING_CATEGORY(lcProxy, "lumora.tunnel.proxy")

bool processAlive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }
} // namespace

DesktopSystemProxy::DesktopSystemProxy(ProcessRunner& runner, QString backupPath)
    : _runner(runner), _backupPath(std::move(backupPath))
{
}

// Qt builds this location from the application and organisation names, so they must be set before
// the call and stay the same between runs, or recover looks for the backup elsewhere.
QString DesktopSystemProxy::defaultBackupPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/system_proxy_backup.json");
}

// No value means the tool did not start or reported an error; an empty value is a real answer.
// Trimming removes the newline that the tool prints after it.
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

// All three values or none: a partly read setting could not be put back in full, so GNOME is then
// left alone.
QCoro::Task<std::optional<DesktopSystemProxy::GnomeSaved>> DesktopSystemProxy::readGnome()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        co_return std::nullopt;
    // Values are kept in gsettings' own text form, so they go back exactly as they were.
    const auto mode = co_await gsettingsGet(proxySchema, QStringLiteral("mode"));
    if (!mode)
        co_return std::nullopt;
    const auto host = co_await gsettingsGet(socksSchema, QStringLiteral("host"));
    const auto port = co_await gsettingsGet(socksSchema, QStringLiteral("port"));
    if (!host || !port)
        co_return std::nullopt;
    co_return GnomeSaved{*mode, *host, *port};
}

QCoro::Task<bool> DesktopSystemProxy::setGnome()
{
    // The inner quotes belong to the GVariant text form that gsettings expects for strings; the
    // port is an integer and has none. The mode is set last, so manual mode does not start with
    // the user's old host and port.
    const bool hostSet = co_await gsettingsSet(socksSchema, QStringLiteral("host"), QStringLiteral("'127.0.0.1'"));
    const bool portSet = co_await gsettingsSet(socksSchema, QStringLiteral("port"), QStringLiteral("10808"));
    const bool modeSet = co_await gsettingsSet(proxySchema, QStringLiteral("mode"), QStringLiteral("'manual'"));
    co_return hostSet && portSet && modeSet;
}

QCoro::Task<std::optional<QString>> DesktopSystemProxy::kdeRead(QString key)
{
    const QStringList arguments{QStringLiteral("--file"), kdeFile, QStringLiteral("--group"), kdeProxyGroup,
                                QStringLiteral("--key"), key};
    const ProcessOutput out = co_await _runner.run(QStringLiteral("kreadconfig5"), arguments);
    if (!out.started || out.exitCode != 0)
        co_return std::nullopt;
    co_return QString::fromUtf8(out.standardOutput).trimmed();
}

QCoro::Task<bool> DesktopSystemProxy::kdeWrite(QString key, QString value)
{
    const QStringList arguments{QStringLiteral("--file"), kdeFile, QStringLiteral("--group"), kdeProxyGroup,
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

// Both tools are required before anything is saved, since one reads the old values and the other
// has to write them back. An unset key reads as empty text, which still counts as a value.
QCoro::Task<std::optional<DesktopSystemProxy::KdeSaved>> DesktopSystemProxy::readKde()
{
    if (QStandardPaths::findExecutable(QStringLiteral("kwriteconfig5")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("kreadconfig5")).isEmpty())
        co_return std::nullopt;
    const auto type = co_await kdeRead(QStringLiteral("ProxyType"));
    const auto socks = co_await kdeRead(QStringLiteral("socksProxy"));
    if (!type || !socks)
        co_return std::nullopt;
    co_return KdeSaved{*type, *socks};
}

QCoro::Task<bool> DesktopSystemProxy::setKde()
{
    // KDE's form puts a space, not a colon, between host and port. The notification comes after
    // both writes, so that programs re-read the complete setting.
    const bool socksSet = co_await kdeWrite(QStringLiteral("socksProxy"), QStringLiteral("socks://127.0.0.1 10808"));
    const bool typeSet = co_await kdeWrite(QStringLiteral("ProxyType"), QStringLiteral("1"));
    co_await kdeNotify();
    co_return socksSet && typeSet;
}

bool DesktopSystemProxy::writeBackup() const
{
    // The process id lets recover tell a backup left behind from one that a running copy still
    // needs. A desktop without saved values gets no entry, and recover then leaves it alone.
    nlohmann::json doc{{"owner", qint64(::getpid())}};
    if (_gnome)
        doc["gnome"] = {{"mode", _gnome->mode.toStdString()}, {"host", _gnome->host.toStdString()},
                        {"port", _gnome->port.toStdString()}};
    if (_kde)
        doc["kde"] = {{"type", _kde->type.toStdString()}, {"socks", _kde->socks.toStdString()}};
    if (PrivateDirectory::ensure(QFileInfo(_backupPath).absolutePath()).isFailure())
        return false;
    // QSaveFile writes to a temporary file and renames it on commit, so a crash midway cannot
    // leave half a backup. Permissions are narrowed before the content is written, and commit also
    // reports an earlier write error.
    QSaveFile file(_backupPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QByteArray::fromStdString(doc.dump()));
    return file.commit();
}

QCoro::Task<bool> DesktopSystemProxy::enable()
{
    // Read everything first: a second enable keeps the user's values, not ours.
    if (!_gnome)
        _gnome = co_await readGnome();
    if (!_kde)
        _kde = co_await readKde();
    if (!_gnome && !_kde)
        co_return false;
    // Nothing changes unless the way back is on disk.
    if (!writeBackup()) {
        qCWarning(lcProxy) << "cannot write the proxy backup; the system proxy stays as it is";
        _gnome.reset();
        _kde.reset();
        co_return false;
    }
    // One desktop that took the setting is enough for success. Where a step failed, the saved
    // values and the backup stay, so disable can still undo what was changed.
    bool applied = false;
    if (_gnome)
        applied = co_await setGnome();
    if (_kde && co_await setKde())
        applied = true;
    co_return applied;
}

QCoro::Task<> DesktopSystemProxy::restore(std::optional<GnomeSaved> gnome, std::optional<KdeSaved> kde)
{
    // Runs in the reverse order of setGnome: the mode goes back first, so manual mode does not
    // stay on while host and port change.
    if (gnome) {
        co_await gsettingsSet(proxySchema, QStringLiteral("mode"), gnome->mode);
        co_await gsettingsSet(socksSchema, QStringLiteral("host"), gnome->host);
        co_await gsettingsSet(socksSchema, QStringLiteral("port"), gnome->port);
    }
    if (kde) {
        // An empty type was read from an unset key and is written back as 0.
        co_await kdeWrite(QStringLiteral("ProxyType"), kde->type.isEmpty() ? QStringLiteral("0") : kde->type);
        co_await kdeWrite(QStringLiteral("socksProxy"), kde->socks);
        co_await kdeNotify();
    }
}

QCoro::Task<> DesktopSystemProxy::disable()
{
    // The saved values are taken out before the first suspension, so a second disable that runs
    // meanwhile finds nothing and returns. With nothing saved, the backup file is left untouched
    // for recover.
    auto gnome = std::exchange(_gnome, std::nullopt);
    auto kde = std::exchange(_kde, std::nullopt);
    if (!gnome && !kde)
        co_return;
    co_await restore(std::move(gnome), std::move(kde));
    // Removed only after the restore has run, so a process that dies in between still leaves the
    // file for recover.
    QFile::remove(_backupPath);
}

QCoro::Task<> DesktopSystemProxy::recover()
{
    QFile file(_backupPath);
    if (!file.open(QIODevice::ReadOnly))
        co_return;
    // With exceptions turned off, malformed text gives a discarded value that is not an object.
    // Nothing is then restored, and the file is removed below.
    const nlohmann::json doc = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    file.close();
    // A missing key or a value that is not a string reads as empty text instead of throwing.
    const auto text = [](const nlohmann::json& object, const char* key) {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    std::optional<GnomeSaved> gnome;
    std::optional<KdeSaved> kde;
    if (doc.is_object()) {
        // A backup bearing this process's own id does not count as another copy's. One without an
        // integer owner, or whose owner has ended, is restored as well; if the owner still runs,
        // both its settings and its file are left alone.
        const auto owner = doc.find("owner");
        // Another running copy of the program owns the proxy it set.
        if (owner != doc.end() && owner->is_number_integer() && owner->get<qint64>() != ::getpid()
            && processAlive(owner->get<qint64>()))
            co_return;
        if (const auto g = doc.find("gnome"); g != doc.end() && g->is_object())
            gnome = GnomeSaved{text(*g, "mode"), text(*g, "host"), text(*g, "port")};
        if (const auto k = doc.find("kde"); k != doc.end() && k->is_object())
            kde = KdeSaved{text(*k, "type"), text(*k, "socks")};
    }
    qCWarning(lcProxy) << "an earlier run left the system proxy set; putting the user's setting back";
    co_await restore(std::move(gnome), std::move(kde));
    QFile::remove(_backupPath);
}

} // namespace lumora
