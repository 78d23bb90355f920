/*
 * Runs a WireGuard tunnel through the wg-quick and wg programs and reports its progress as stages.
 * Starting writes a config file, then brings the link up in a detached coroutine that goes on to
 * poll for the first handshake and, after it, for the interface's continued existence. Each start
 * and stop raises a generation number, and coroutines that resume under an old number leave the
 * newer run alone. The config file and the owner file beside it, holding a process id, let a later
 * run find and take down a tunnel left behind. An interface name must be set before a start.
 */
#include "core/platform/linux/wg_quick_tunnel_plugin.h"

#include "core/tunnel/wg_config_safety.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>

#include <signal.h>
#include <stdexcept>
#include <unistd.h>

namespace lumora {

Q_LOGGING_CATEGORY(lcWgQuick, "lumora.tunnel.wgquick")

namespace {
// The first handshake follows the link within tens of milliseconds; look often at first so the
// wait adds little, then settle to a calmer pace.
constexpr milliseconds fastPoll{40};
// Fifty polls at 40 ms make about two seconds of quick looks, plus the time the commands take.
constexpr int fastPolls = 50;
constexpr milliseconds handshakePoll{250};
// The pace once connected, when polling only has to notice that the interface has gone.
constexpr milliseconds linkPoll{1000};

std::runtime_error failure(const QString& message) { return std::runtime_error(message.toStdString()); }

// Drops the IPv6 items of a "Key = a, b" line.
QString withoutIpv6(const QString& line)
{
    const int eq = line.indexOf(QLatin1String(" = "));
    QStringList kept;
    for (const QString& item : line.mid(eq + 3).split(QLatin1Char(','))) {
        if (!item.contains(QLatin1Char(':')))
            kept << item.trimmed();
    }
    return line.left(eq + 3) + kept.join(QLatin1String(", "));
}
} // namespace

WgQuickTunnelPlugin::WgQuickTunnelPlugin(Clock& clock, ProcessRunner& runner, Options options)
    : _clock(clock), _runner(runner), _options(std::move(options))
{
    // The system's temporary folder serves when the session has no runtime folder. Only the
    // subfolder is made private, in startTunnel.
    if (_options.runtimeDir.isEmpty()) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (base.isEmpty())
            base = QDir::tempPath();
        _options.runtimeDir = base + QStringLiteral("/lumoravpn");
    }
}

WgQuickTunnelPlugin::~WgQuickTunnelPlugin() { removeConfig(); }

QString WgQuickTunnelPlugin::configPath() const
{
    // wg-quick names the interface after the file.
    return _options.runtimeDir + QLatin1Char('/') + _interface + QStringLiteral(".conf");
}

// Holds the id of the process that started the tunnel, which recover uses to tell a live owner
// from a dead one.
QString WgQuickTunnelPlugin::ownerPath() const
{
    return _options.runtimeDir + QLatin1Char('/') + _interface + QStringLiteral(".owner");
}

QCoro::Task<ProcessOutput> WgQuickTunnelPlugin::command(QString program, QStringList arguments, milliseconds limit)
{
    // The first word of the joined list is the program to run. With a prefix of "ip netns exec x"
    // that is ip, and wg-quick becomes one of its arguments; without a prefix it is wg-quick
    // itself.
    QStringList full = _options.commandPrefix;
    full << program << arguments;
    const QString first = full.takeFirst();
    co_return co_await _runner.run(first, full, limit);
}

QCoro::Task<> WgQuickTunnelPlugin::recover(QString interfaceName)
{
    if (geteuid() != 0 || interfaceName.isEmpty())
        co_return;
    // configPath is built from the name, so it must be set before the file is looked for. A name
    // already in use is kept.
    if (_interface.isEmpty())
        _interface = interfaceName;
    // A config file on disk while this object has no tunnel is the sign of an earlier run.
    if (_up || _bringingUp || !QFile::exists(configPath()))
        co_return;
    QFile owner(ownerPath());
    // A missing or unreadable owner file counts as 0, that is, no owner. Signal 0 below delivers
    // nothing and only tests whether the process exists. Our own id is excluded because a
    // restarted container can hand out the same number again.
    const qint64 pid = owner.open(QIODevice::ReadOnly) ? owner.readAll().trimmed().toLongLong() : 0;
    owner.close();
    // Another running copy of the program owns that tunnel.
    if (pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) == 0)
        co_return;
    // The plugin can be destroyed while the command runs; the pointer then turns null and no
    // member may be touched.
    QPointer<WgQuickTunnelPlugin> self(this);
    qCWarning(lcWgQuick) << "taking down a tunnel an earlier run left behind";
    const QStringList arguments{QStringLiteral("down"), configPath()};
    co_await command(QStringLiteral("wg-quick"), arguments);
    if (self)
        removeConfig();
}

QCoro::Task<> WgQuickTunnelPlugin::initialize(QString interfaceName)
{
    if (geteuid() != 0)
        throw failure(QStringLiteral("WireGuard necesita privilegios de administrador en este sistema."));
    if (QStandardPaths::findExecutable(QStringLiteral("wg-quick")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("wg")).isEmpty())
        throw failure(QStringLiteral("No se encontró wg-quick (instala wireguard-tools)."));
    if (!QFile::exists(QStringLiteral("/dev/net/tun")))
        throw failure(QStringLiteral("El sistema no ofrece dispositivos de túnel (/dev/net/tun)."));
    // Set only after the checks have passed, since startTunnel takes a non-empty name as
    // permission to go on.
    _interface = interfaceName;
    co_return;
}

QCoro::Task<QString> WgQuickTunnelPlugin::adaptForHost(QString text)
{
    const bool haveResolvconf = !QStandardPaths::findExecutable(QStringLiteral("resolvconf")).isEmpty();
    const QStringList ipv6File{QStringLiteral("/proc/sys/net/ipv6/conf/all/disable_ipv6")};
    // Goes through command() so that a prefix applies to this reading just as it does to wg-quick.
    const ProcessOutput ipv6 = co_await command(QStringLiteral("cat"), ipv6File);
    // A kernel without IPv6 has no such file, so a failed read counts as off, like the value 1.
    const bool ipv6Off = !ipv6.started || ipv6.exitCode != 0 || ipv6.standardOutput.trimmed() == "1";
    QStringList lines = text.split(QLatin1Char('\n'));
    QStringList out;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("DNS = ")) && !haveResolvconf) {
            // wg-quick cannot set DNS without resolvconf and would roll the tunnel back.
            qCWarning(lcWgQuick) << "no resolvconf: the tunnel keeps the system's DNS resolver";
            continue;
        }
        if (ipv6Off && (line.startsWith(QLatin1String("AllowedIPs = ")) || line.startsWith(QLatin1String("Address = ")))) {
            // Routes for "::/0" cannot be added where IPv6 is off, and there is nothing to leak.
            out << withoutIpv6(line);
            continue;
        }
        out << line;
    }
    co_return out.join(QLatin1Char('\n'));
}

// Returns once the files are written and the bring-up is under way. Errors up to that point are
// thrown; later ones arrive only as reported stages.
QCoro::Task<> WgQuickTunnelPlugin::startTunnel(QString, QString configText, QString)
{
    if (_interface.isEmpty())
        throw failure(QStringLiteral("El servicio WireGuard no está inicializado."));
    // wg-quick executes hook lines such as PostUp with root's rights, so a text that fails this
    // check must not reach the file.
    if (!wg_config_safety::isKnownConfigText(configText))
        throw failure(QStringLiteral("Configuración WireGuard rechazada."));
    if (_up || _bringingUp)
        co_await stopTunnel();
    // Taken after the stop above, which raises the number too. If another start or stop comes in
    // while adaptForHost waits, the numbers differ and this start ends without writing anything.
    const quint64 generation = ++_generation;
    QPointer<WgQuickTunnelPlugin> self(this);
    emit stageReported(WireGuardStage::connecting);
    const QString text = co_await adaptForHost(configText);
    if (!self || generation != _generation)
        co_return;

    QDir().mkpath(_options.runtimeDir);
    QFile::setPermissions(_options.runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // NewOnly refuses an existing file, so an old config has to go first. A fresh file also gets
    // its owner-only permissions at creation, before the private key is in it.
    QFile::remove(configPath());
    QFile file(configPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)
        || file.write(text.toUtf8()) < 0 || !file.flush())
        throw failure(QStringLiteral("No se pudo escribir la configuración WireGuard."));
    file.close();
    // Failing to write this does not stop the tunnel; recover would then treat the config as
    // having no owner.
    QFile owner(ownerPath());
    if (owner.open(QIODevice::WriteOnly | QIODevice::Truncate))
        owner.write(QByteArray::number(::getpid()));
    owner.close();
    spawn(bringUp(generation));
}

QCoro::Task<> WgQuickTunnelPlugin::bringUp(quint64 generation)
{
    QPointer<WgQuickTunnelPlugin> self(this);
    // Set before the first wait, so a stop that arrives while wg-quick runs knows there is a
    // bring-up to wait for.
    _bringingUp = true;
    _bringUpAbandoned = false;
    const QStringList arguments{QStringLiteral("up"), configPath()};
    const ProcessOutput up = co_await command(QStringLiteral("wg-quick"), arguments, bringUpLimit);
    if (!self)
        co_return;
    _bringingUp = false;
    const bool ok = up.started && up.exitCode == 0;
    // Must come before the signal: a stopTunnel waiting on bringUpEnded looks at _up next to
    // decide whether it has a link to take down.
    if (ok)
        _up = true;
    emit bringUpEnded();
    // Without the abandoned flag stopTunnel got the signal in time and does the cleanup itself, so
    // nothing is done here. The exchange clears the flag as it is read, so the cleanup is taken on
    // once.
    if (generation != _generation) {
        // stopTunnel took over; if it could not wait for us, the tunnel goes down here.
        if (std::exchange(_bringUpAbandoned, false)) {
            if (ok) {
                const QStringList down{QStringLiteral("down"), configPath()};
                co_await command(QStringLiteral("wg-quick"), down);
                if (!self)
                    co_return;
                _up = false;
            }
            removeConfig();
        }
        co_return;
    }
    // wg-quick removes the interface itself when its up fails, which leaves only our files to
    // delete.
    if (!ok) {
        qCWarning(lcWgQuick) << "wg-quick up failed:" << up.exitCode << up.standardError.trimmed();
        removeConfig();
        emit stageReported(up.standardError.contains("Operation not permitted") ? WireGuardStage::denied
                                                                              : WireGuardStage::noConnection);
        co_return;
    }
    // Cleared for each tunnel, so that connected is reported again and the quick polling starts
    // over.
    _handshake = false;
    _pollsBeforeHandshake = 0;
    co_await poll(generation);
}

void WgQuickTunnelPlugin::schedulePoll(quint64 generation, milliseconds delay)
{
    // The timer carries the generation it was set for, so a poll that starts after a stop still
    // recognises itself as outdated.
    _pollTimer = ScopedTimer(_clock, delay, false, [this, generation] { spawn(poll(generation)); });
}

QCoro::Task<> WgQuickTunnelPlugin::poll(quint64 generation)
{
    QPointer<WgQuickTunnelPlugin> self(this);
    const QStringList arguments{QStringLiteral("show"), _interface, QStringLiteral("latest-handshakes")};
    const ProcessOutput shown = co_await command(QStringLiteral("wg"), arguments);
    if (!self || generation != _generation)
        co_return;
    // No new poll is scheduled on this path, so watching ends until the next start.
    if (!shown.started || shown.exitCode != 0) {
        // The interface went away underneath us.
        _up = false;
        removeConfig();
        emit stageReported(WireGuardStage::disconnected);
        co_return;
    }
    if (!_handshake) {
        for (const QByteArray& line : shown.standardOutput.split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Each line is a peer's key and the Unix time of its last handshake, 0 while there has
            // been none. One peer with a handshake is enough.
            if (fields.size() == 2 && fields[1].toLongLong() > 0)
                _handshake = true;
        }
        if (_handshake) {
            emit stageReported(WireGuardStage::connected);
        } else {
            ++_pollsBeforeHandshake;
            // The first 49 misses are followed by a 40 ms wait, the 50th and later ones by 250 ms.
            schedulePoll(generation, _pollsBeforeHandshake < fastPolls ? fastPoll : handshakePoll);
            co_return;
        }
    }
    // Reached only after a handshake. Connected is not reported again, and handshake times are no
    // longer looked at.
    schedulePoll(generation, linkPoll);
}

QCoro::Task<> WgQuickTunnelPlugin::stopTunnel()
{
    // Raised before any wait, so a running bring-up or poll finds itself outdated whenever it
    // resumes.
    ++_generation;
    _pollTimer.cancel();
    QPointer<WgQuickTunnelPlugin> self(this);
    emit stageReported(WireGuardStage::disconnecting);
    if (_bringingUp) {
        // A bring-up that hangs must not hold the stop: go on without it after a while.
        const auto ended = co_await _clock.withTimeout(qCoro(this, &WgQuickTunnelPlugin::bringUpEnded), stopWaitLimit);
        if (!self)
            co_return;
        if (!ended) {
            qCWarning(lcWgQuick) << "wg-quick up still runs; stopping without it";
            // Hands the cleanup over: when wg-quick finally returns, bringUp sees the flag, takes
            // the link down and removes the files.
            _bringUpAbandoned = true;
        }
    }
    // Also true when the bring-up waited for above has just succeeded.
    if (_up) {
        const QStringList arguments{QStringLiteral("down"), configPath()};
        const ProcessOutput down = co_await command(QStringLiteral("wg-quick"), arguments);
        if (!self)
            co_return;
        if (!down.started || down.exitCode != 0)
            qCWarning(lcWgQuick) << "wg-quick down failed:" << down.exitCode << down.standardError.trimmed();
        // Cleared even when the command failed; the failure is logged and the stop is still
        // reported as complete.
        _up = false;
    }
    // The abandoned bring-up still needs the file to take its tunnel down.
    if (!_bringUpAbandoned)
        removeConfig();
    emit stageReported(WireGuardStage::disconnected);
}

QCoro::Task<std::optional<WireGuardTransfer>> WgQuickTunnelPlugin::transfer()
{
    if (!_up)
        co_return std::nullopt;
    const QStringList arguments{QStringLiteral("show"), _interface, QStringLiteral("transfer")};
    const ProcessOutput shown = co_await command(QStringLiteral("wg"), arguments);
    // From here on only locals are used, so unlike the other coroutines this one needs no check
    // that the plugin still exists.
    if (!shown.started || shown.exitCode != 0)
        co_return std::nullopt;
    // Each line holds a peer's key, bytes received and bytes sent. Two peers with 1000 200 and 500
    // 50 add up to 1500 received and 250 sent; lines without three fields, such as the empty last
    // one, are skipped.
    WireGuardTransfer total;
    for (const QByteArray& line : shown.standardOutput.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3) {
            total.received += fields[1].toLongLong();
            total.sent += fields[2].toLongLong();
        }
    }
    co_return total;
}

void WgQuickTunnelPlugin::removeConfig()
{
    // Without a name the paths would be a bare ".conf" and ".owner" in the runtime folder.
    // Removing files that are already gone does no harm, so callers need not check first.
    if (_interface.isEmpty())
        return;
    QFile::remove(configPath());
    QFile::remove(ownerPath());
}

} // namespace lumora
