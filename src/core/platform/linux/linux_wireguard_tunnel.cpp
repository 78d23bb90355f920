#include "core/platform/linux/linux_wireguard_tunnel.h"

#include "core/platform/linux/amneziawg_relay.h"
#include "core/platform/linux/arp_guard_ruleset.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <openssl/evp.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

Q_LOGGING_CATEGORY(lcLinuxTunnel, "lumora.tunnel.linux")

namespace {
// The first handshake follows the link within tens of milliseconds; look often at first, then
// settle to a calmer pace. Once up, look now and then whether the link is still there.
constexpr milliseconds fastPoll{40};
// poll() counts before it compares, so the first 49 empty looks are followed by 40 ms waits, about
// two seconds in all, and the 50th and later ones by 250 ms.
constexpr int fastPolls = 50;
constexpr milliseconds handshakePoll{250};
constexpr milliseconds linkPoll{1000};
// Limits how long createLink() waits for wireguard-go to answer; the next value limits how long
// endUserspace() waits for it to leave.
constexpr milliseconds linkWait{5000};
constexpr milliseconds userspaceExit{2000};
constexpr int mtu = 1420;

const QStringList systemFolders{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                                QStringLiteral("/bin")};

// A file that cannot be opened gives an empty string. Callers rely on this: it reads as "IPv6 is
// off" for disable_ipv6 and as "nothing to restore" for src_valid_mark.
QString readSysctl(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().trimmed());
}

bool writeSysctl(const QString& path, const QString& value)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(value.toLatin1() + '\n') > 0;
}

const QString srcValidMark = QStringLiteral("/proc/sys/net/ipv4/conf/all/src_valid_mark");

QString familyFlag(int family) { return family == 6 ? QStringLiteral("-6") : QStringLiteral("-4"); }

// stat follows the /proc link to the namespace itself, so equal numbers mean the same network
// namespace. The result is 0 when stat fails.
quint64 inode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

// wireguard-go processes serving `interfaceName` in this network namespace.
QList<pid_t> userspaceProcesses(const QString& interfaceName)
{
    QList<pid_t> found;
    const quint64 ownNamespace = inode(QStringLiteral("/proc/self/ns/net"));
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric || pid == ::getpid())
            continue;
        // A process may end between the listing and this open, so a failure only skips the entry.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        // "wireguard-go", "-f", name and the empty piece after the last NUL.
        if (args.size() != 4 || QFileInfo(QString::fromLocal8Bit(args[0])).fileName() != QLatin1String("wireguard-go")
            || args[1] != "-f" || QString::fromLocal8Bit(args[2]) != interfaceName)
            continue;
        // Another namespace, such as a container's, can have an interface of the same name. Its
        // process must stay off the list, because endUserspace() kills what is found here.
        if (inode(QStringLiteral("/proc/%1/ns/net").arg(pid)) == ownNamespace)
            found << pid;
    }
    return found;
}

// The raw X25519 public key of a Base64 private key; empty when it is not one.
QByteArray publicKeyOf(const QString& privateKey)
{
    const QByteArray raw = QByteArray::fromBase64(privateKey.toLatin1());
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(raw.constData()), size_t(raw.size()));
    QByteArray out(32, '\0');
    size_t size = size_t(out.size());
    const bool ok = key && EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &size) == 1
        && size == 32;
    EVP_PKEY_free(key);
    return ok ? out : QByteArray();
}

// Trimming first keeps a leading blank line from yielding an empty message.
QString firstLine(const QByteArray& text)
{
    const QString all = QString::fromLocal8Bit(text.trimmed());
    return all.section(QLatin1Char('\n'), 0, 0);
}
} // namespace

// _run and _dns are built from _options, not from the parameter, which has been moved from by
// then. This works because _options is declared before both in the class.
LinuxWireGuardTunnel::LinuxWireGuardTunnel(Clock& clock, ProcessRunner& runner, Options options)
    : _clock(clock), _runner(runner), _options(std::move(options)), _run(_options.runDirectory),
      _dns(runner, _options.dns)
{
    qRegisterMetaType<Stage>();
}

LinuxWireGuardTunnel::~LinuxWireGuardTunnel()
{
    _relay.reset();
    if (_userspace)
        _userspace->disconnect(this);
}

QString LinuxWireGuardTunnel::missingFacility()
{
    if (::geteuid() != 0)
        return QStringLiteral("WireGuard necesita privilegios de administrador en este sistema.");
    for (const char* tool : {"ip", "wg", "nft"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool), systemFolders).isEmpty())
            return QStringLiteral("No se encontró %1 (instala iproute2, wireguard-tools y nftables).")
                .arg(QLatin1String(tool));
    }
    return {};
}

QString LinuxWireGuardTunnel::stageName(Stage stage)
{
    switch (stage) {
    case Stage::disconnected: return QStringLiteral("disconnected");
    case Stage::connecting: return QStringLiteral("connecting");
    case Stage::connected: return QStringLiteral("connected");
    case Stage::disconnecting: return QStringLiteral("disconnecting");
    case Stage::noConnection: return QStringLiteral("noConnection");
    case Stage::denied: return QStringLiteral("denied");
    }
    return QStringLiteral("disconnected");
}

QString LinuxWireGuardTunnel::program(const QString& name) const
{
    // Only the system's own folders: a caller's PATH means nothing to a root process.
    return QStandardPaths::findExecutable(name, systemFolders);
}

// The parameters are taken by value because the coroutine can outlive the caller's temporaries. A
// missing tool comes back as ordinary output with text such as "wg is not installed", which
// callers can show like the tool's own errors.
QCoro::Task<ProcessOutput> LinuxWireGuardTunnel::command(QString name, QStringList arguments)
{
    const QString path = program(name);
    if (path.isEmpty())
        co_return ProcessOutput{.standardError = name.toUtf8() + " is not installed"};
    co_return co_await _runner.run(path, arguments);
}

// Runs `ip`; nothing when it succeeded, else what it said.
QCoro::Task<std::optional<QString>> LinuxWireGuardTunnel::ip(QStringList arguments)
{
    const ProcessOutput out = co_await command(QStringLiteral("ip"), arguments);
    if (out.started && out.exitCode == 0)
        co_return std::nullopt;
    co_return QStringLiteral("ip %1: %2").arg(arguments.join(u' '), firstLine(out.standardError));
}

// The namespace tag and interface name keep tunnels that differ in either from overwriting each
// other's record in a shared run directory.
QString LinuxWireGuardTunnel::recordName() const
{
    return QStringLiteral("tunnel-%1-%2.json").arg(networkNamespaceTag(), _options.interfaceName);
}

// Memory is updated before the file is written, so even after a failed write _recorded is true and
// teardown() still runs.
Result<void> LinuxWireGuardTunnel::persist(const TunnelRecord& record)
{
    _record = record;
    _recorded = true;
    return _run.write(recordName(), record.toJson());
}

// The fields are set before the signal goes out, so a slot that calls stage() or reason() sees the
// new values.
void LinuxWireGuardTunnel::setStage(Stage stage, QString reason)
{
    _stage = stage;
    _reason = std::move(reason);
    emit stageChanged(stage, _reason);
}

QCoro::Task<> LinuxWireGuardTunnel::start(WireGuardSettings settings, bool allowLocalNetwork,
                                           std::optional<AmneziaWgObfuscation> obfuscation)
{
    QPointer<LinuxWireGuardTunnel> self(this);
    if (_bringingUp || _recorded)
        co_await stop();
    if (!self)
        co_return;
    _work.cancel();
    _settings = settings;
    setStage(Stage::connecting);
    _work.start(bringUp(_work.token(), std::move(settings), allowLocalNetwork, obfuscation));
}

QCoro::Task<> LinuxWireGuardTunnel::bringUp(CancelToken cancel, WireGuardSettings settings, bool allowLocalNetwork,
                                             std::optional<AmneziaWgObfuscation> obfuscation)
{
    // Each step is recorded before it is made, so a bring-up that a stop overtakes runs its
    // current command to the end and stops there; stop() then undoes the record.
    QPointer<LinuxWireGuardTunnel> self(this);
    _bringingUp = true;
    const auto current = [&] { return self && !cancel.isCancelled(); };
    std::optional<QString> failure;

    TunnelRecord record;
    record.interfaceName = _options.interfaceName;
    if (auto saved = persist(record); saved.isFailure())
        failure = saved.error().message;
    if (!failure && obfuscation)
        failure = co_await openRelay(settings, *obfuscation);
    if (!failure)
        failure = co_await createLink();
    const bool ipv6 = readSysctl(QStringLiteral("/proc/sys/net/ipv6/conf/all/disable_ipv6")) == QLatin1String("0");
    if (!failure && current())
        failure = co_await configurePeer(settings, ipv6);
    // Before the addresses exist: from their first moment the LAN gets no ARP answer for them.
    if (!failure && current())
        failure = co_await guardArp(settings);
    if (!failure && current()) {
        for (const QString& address : std::as_const(settings.addresses)) {
            if (isIpv6Range(address) && !ipv6)
                continue;
            const QStringList arguments{familyFlag(isIpv6Range(address) ? 6 : 4), QStringLiteral("address"),
                                        QStringLiteral("add"), address, QStringLiteral("dev"), _options.interfaceName};
            if ((failure = co_await ip(arguments)) || !current())
                break;
        }
    }
    if (!failure && current()) {
        const QStringList arguments{QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("mtu"),
                                    QString::number(mtu), QStringLiteral("up"), QStringLiteral("dev"),
                                    _options.interfaceName};
        failure = co_await ip(arguments);
    }
    if (!failure && current()) {
        TunnelRecord withDns = _record;
        withDns.dns = _dns.method();
        withDns.interfaceIndex = int(::if_nametoindex(QFile::encodeName(_options.interfaceName).constData()));
        QStringList servers;
        for (const QString& server : std::as_const(settings.dnsServers)) {
            if (ipv6 || !isIpv6Range(server))
                servers << server;
        }
        const auto applied =
            co_await _dns.apply(withDns, servers, [this](const TunnelRecord& r) { return persist(r); });
        if (applied.isFailure())
            failure = applied.error().message;
    }
    if (!failure && current()) {
        // Narrow ranges first, as the kernel picks the longest match anyway; full tunnels last.
        QStringList ranges = settings.allowedIps;
        std::stable_sort(ranges.begin(), ranges.end(),
                         [](const QString& a, const QString& b) { return isDefaultRange(a) < isDefaultRange(b); });
        for (const QString& range : std::as_const(ranges)) {
            const int family = isIpv6Range(range) ? 6 : 4;
            if (family == 6 && !ipv6)
                continue;
            if (isDefaultRange(range)) {
                if ((family == 4 && _record.ipv4Routing) || (family == 6 && _record.ipv6Routing))
                    continue;
                failure = co_await routeFully(family, settings, allowLocalNetwork);
            } else {
                const QStringList arguments{familyFlag(family), QStringLiteral("route"), QStringLiteral("add"), range,
                                            QStringLiteral("dev"), _options.interfaceName};
                failure = co_await ip(arguments);
            }
            if (failure || !current())
                break;
        }
    }

    if (!self)
        co_return;
    if (failure && !cancel.isCancelled()) {
        qCWarning(lcLinuxTunnel) << "bring-up failed:" << *failure;
        co_await teardown();
        if (!self)
            co_return;
        setStage(failure->contains(QLatin1String("Operation not permitted")) ? Stage::denied : Stage::noConnection,
                 *failure);
    }
    _bringingUp = false;
    emit bringUpEnded();
    if (!failure && !cancel.isCancelled()) {
        _handshake = false;
        _polls = 0;
        co_await poll(cancel);
    }
}

// Returns nothing on success, else the error text. A refusal by the kernel, whatever its reason,
// leads to the wireguard-go path.
QCoro::Task<std::optional<QString>> LinuxWireGuardTunnel::createLink()
{
    QPointer<LinuxWireGuardTunnel> self(this);
    const QStringList kernel{QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("dev"),
                             _options.interfaceName, QStringLiteral("type"), QStringLiteral("wireguard")};
    // ip() gives back an error text, so an empty result means the kernel made the link.
    if (!co_await ip(kernel))
        co_return std::nullopt;
    if (!self)
        co_return QStringLiteral("cerrado");

    // No WireGuard in this kernel: wireguard-go serves the interface, as our child.
    const QString userspace = program(QStringLiteral("wireguard-go"));
    if (userspace.isEmpty())
        co_return QStringLiteral("El núcleo no tiene WireGuard y wireguard-go no está instalado.");
    // Noted before the process starts, so that teardown() also looks for wireguard-go if we die
    // right after starting it.
    TunnelRecord record = _record;
    record.userspace = true;
    if (auto saved = persist(record); saved.isFailure())
        co_return saved.error().message;
    auto* process = new QProcess(this);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Deleting the object on exit empties the _userspace QPointer, which is how the loop below
    // notices that the process has ended. The -f flag keeps wireguard-go in the foreground and so
    // our child.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start(userspace, {QStringLiteral("-f"), _options.interfaceName});
    _userspace = process;

    // The interface is ready once `wg` can talk to it.
    const QDateTime until = _clock.now().addMSecs(linkWait.count());
    while (_clock.now() < until) {
        const QStringList show{QStringLiteral("show"), _options.interfaceName};
        const ProcessOutput shown = co_await command(QStringLiteral("wg"), show);
        if (!self)
            co_return QStringLiteral("cerrado");
        if (shown.started && shown.exitCode == 0)
            co_return std::nullopt;
        if (!_userspace)
            co_return QStringLiteral("wireguard-go terminó al arrancar.");
        // The pause also returns to the event loop, where the process's exit is delivered.
        co_await _clock.sleep(milliseconds(20));
        if (!self)
            co_return QStringLiteral("cerrado");
    }
    co_return QStringLiteral("La interfaz WireGuard no apareció.");
}

QCoro::Task<std::optional<QString>> LinuxWireGuardTunnel::configurePeer(const WireGuardSettings& settings, bool ipv6)
{
    QStringList allowed;
    for (const QString& range : settings.allowedIps) {
        if (ipv6 || !isIpv6Range(range))
            allowed << range;
    }
    // `wg` reads the private key from a file that holds nothing else, removed right after.
    const QString keyName = QStringLiteral("key-%1-%2").arg(networkNamespaceTag(), _options.interfaceName);
    if (auto written = _run.write(keyName, settings.privateKey.toLatin1() + '\n'); written.isFailure())
        co_return written.error().message;
    const QStringList keys{QStringLiteral("set"), _options.interfaceName, QStringLiteral("private-key"),
                           _run.filePath(keyName), QStringLiteral("fwmark"), QString::number(routingTable)};
    // Through the relay, the interface's peer is the relay's loopback port, and the relay takes
    // only what comes from the interface's own port: known once the key is set, before the peer.
    const QString endpoint = _relay ? QStringLiteral("127.0.0.1:%1").arg(_relayPort) : settings.endpoint();
    const QStringList peer{QStringLiteral("peer"),
                           settings.peerPublicKey,
                           QStringLiteral("endpoint"),
                           endpoint,
                           QStringLiteral("allowed-ips"),
                           allowed.join(u','),
                           QStringLiteral("persistent-keepalive"),
                           QString::number(settings.persistentKeepalive)};
    QPointer<LinuxWireGuardTunnel> self(this);
    if (_relay) {
        const ProcessOutput keyed = co_await command(QStringLiteral("wg"), keys);
        if (!self)
            co_return QStringLiteral("cerrado");
        _run.remove(keyName);
        if (!keyed.started || keyed.exitCode != 0)
            co_return QStringLiteral("wg set: %1").arg(firstLine(keyed.standardError));
        const QStringList show{QStringLiteral("show"), _options.interfaceName, QStringLiteral("listen-port")};
        const ProcessOutput port = co_await command(QStringLiteral("wg"), show);
        if (!self || !_relay)
            co_return QStringLiteral("cerrado");
        const uint listenPort = port.standardOutput.trimmed().toUInt();
        if (!port.started || port.exitCode != 0 || listenPort == 0 || listenPort > 65535)
            co_return QStringLiteral("wg show: no se pudo leer el puerto de la interfaz.");
        _relay->setInterfacePort(quint16(listenPort));
        const QStringList setPeer = QStringList{QStringLiteral("set"), _options.interfaceName} + peer;
        const ProcessOutput out = co_await command(QStringLiteral("wg"), setPeer);
        if (out.started && out.exitCode == 0)
            co_return std::nullopt;
        co_return QStringLiteral("wg set: %1").arg(firstLine(out.standardError));
    }
    const QStringList both = keys + peer;
    const ProcessOutput out = co_await command(QStringLiteral("wg"), both);
    _run.remove(keyName);
    if (out.started && out.exitCode == 0)
        co_return std::nullopt;
    co_return QStringLiteral("wg set: %1").arg(firstLine(out.standardError));
}

// The relay between the interface and the server. Its wire socket carries the tunnel's mark, as
// WireGuard's own does, so its datagrams keep the machine's routes and pass the kill switch's
// mark rule.
QCoro::Task<std::optional<QString>> LinuxWireGuardTunnel::openRelay(WireGuardSettings settings,
                                                                    AmneziaWgObfuscation obfuscation)
{
    QPointer<LinuxWireGuardTunnel> self(this);
    // `wg` looks a server's name up itself; the relay needs the address (a checked host name,
    // handed to getent as one argument).
    QString address = settings.endpointHost;
    unsigned char raw[16];
    if (::inet_pton(AF_INET, address.toLatin1().constData(), raw) != 1
        && ::inet_pton(AF_INET6, address.toLatin1().constData(), raw) != 1) {
        const QStringList lookup{QStringLiteral("ahosts"), address};
        const ProcessOutput found = co_await command(QStringLiteral("getent"), lookup);
        if (!self)
            co_return QStringLiteral("cerrado");
        address = QString::fromLatin1(found.standardOutput.split('\n').value(0).split(' ').value(0).trimmed());
        if (!found.started || found.exitCode != 0 || address.isEmpty())
            co_return QStringLiteral("No se encontró la dirección del servidor %1.").arg(settings.endpointHost);
    }
    const QByteArray ownKey = publicKeyOf(settings.privateKey);
    const QByteArray serverKey = QByteArray::fromBase64(settings.peerPublicKey.toLatin1());
    if (ownKey.isEmpty() || serverKey.size() != 32)
        co_return QStringLiteral("Claves WireGuard no válidas para el relé AmneziaWG.");
    auto relay = std::make_unique<AmneziaWgRelay>(_clock, AmneziaWgRelay::Options{
                                                              .obfuscation = obfuscation,
                                                              .interfacePublicKey = ownKey,
                                                              .peerPublicKey = serverKey,
                                                              .peerAddress = address,
                                                              .peerPort = quint16(settings.endpointPort),
                                                              .firewallMark = routingTable,
                                                          });
    const Result<quint16> opened = relay->open();
    if (opened.isFailure())
        co_return opened.error().message;
    _relay = std::move(relay);
    _relayPort = opened.data();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> LinuxWireGuardTunnel::nft(QString transaction)
{
    const QString path = program(QStringLiteral("nft"));
    if (path.isEmpty())
        co_return QStringLiteral("nft is not installed");
    const QStringList arguments{QStringLiteral("-f"), QStringLiteral("-")};
    const ProcessOutput out = co_await _runner.runWithInput(path, arguments, transaction.toUtf8());
    if (out.started && out.exitCode == 0)
        co_return std::nullopt;
    co_return QStringLiteral("nft: %1").arg(firstLine(out.standardError));
}

QCoro::Task<std::optional<QString>> LinuxWireGuardTunnel::guardArp(const WireGuardSettings& settings)
{
    QStringList ipv4;
    for (const QString& address : settings.addresses) {
        if (!isIpv6Range(address))
            ipv4 << address;
    }
    if (ipv4.isEmpty())
        co_return std::nullopt;
    TunnelRecord record = _record;
    record.arpGuard = true;
    if (auto saved = persist(record); saved.isFailure())
        co_return saved.error().message;
    co_return co_await nft(ArpGuardRuleset::guard(ipv4));
}

// Everything of the family into the tunnel: WireGuard's own packets carry the firewall mark and
// keep the main table; all else looks at our table first, whatever the main table holds. With
// the local network allowed, its private subnets, as connected now, are copied in ahead of the
// tunnel's route; a network joined later goes through the tunnel until the next connect.
QCoro::Task<std::optional<QString>> LinuxWireGuardTunnel::routeFully(int family, const WireGuardSettings& settings,
                                                                     bool allowLocalNetwork)
{
    QPointer<LinuxWireGuardTunnel> self(this);
    TunnelRecord record = _record;
    (family == 4 ? record.ipv4Routing : record.ipv6Routing) = true;
    if (family == 4 && record.srcValidMarkBefore.isEmpty())
        record.srcValidMarkBefore = readSysctl(srcValidMark);
    if (auto saved = persist(record); saved.isFailure())
        co_return saved.error().message;
    // Reverse-path filtering then sees the mark of the tunnel's own packets.
    if (family == 4 && !writeSysctl(srcValidMark, QStringLiteral("1")))
        co_return QStringLiteral("No se pudo activar src_valid_mark.");
    for (const QStringList& step : FullTunnelRoutes::routeSteps(family, _options.interfaceName)) {
        if (auto failed = co_await ip(step))
            co_return failed;
        if (!self)
            co_return QStringLiteral("cerrado");
    }
    if (allowLocalNetwork) {
        // What the tunnel itself uses stays in it, whatever subnet the LAN claims.
        QStringList claimed = settings.addresses + settings.dnsServers;
        for (const QString& range : settings.allowedIps) {
            if (!isDefaultRange(range))
                claimed << range;
        }
        const QList<InterfaceAddress> subnets = FullTunnelRoutes::localSubnets(
            FullTunnelRoutes::interfaceAddresses(), family, _options.interfaceName, claimed);
        for (const QStringList& step : FullTunnelRoutes::bypassSteps(family, subnets)) {
            // A subnet that cannot be copied goes through the tunnel: unreachable, never in the clear.
            if (auto failed = co_await ip(step))
                qCWarning(lcLinuxTunnel) << "a local subnet stays in the tunnel:" << *failed;
            if (!self)
                co_return QStringLiteral("cerrado");
        }
    }
    if (auto failed = co_await ip(FullTunnelRoutes::ruleStep(family)))
        co_return failed;
    co_return std::nullopt;
}

QCoro::Task<> LinuxWireGuardTunnel::stop()
{
    QPointer<LinuxWireGuardTunnel> self(this);
    _work.cancel();
    _pollTimer.cancel();
    _settings.reset();
    setStage(Stage::disconnecting);
    if (_bringingUp) {
        co_await qCoro(this, &LinuxWireGuardTunnel::bringUpEnded);
        if (!self)
            co_return;
    }
    co_await teardown();
    if (self)
        setStage(Stage::disconnected);
}

// Loads the saved record as if it were our own and lets teardown() work from it. As this replaces
// _record, it belongs before start(), not beside a running tunnel.
QCoro::Task<> LinuxWireGuardTunnel::removeLeftovers()
{
    const auto saved = _run.read(recordName());
    if (!saved)
        co_return;
    const auto record = TunnelRecord::fromJson(*saved);
    // A record that cannot be parsed or names another interface is dropped without undoing
    // anything.
    if (!record || record->interfaceName != _options.interfaceName) {
        _run.remove(recordName());
        co_return;
    }
    qCInfo(lcLinuxTunnel) << "undoing what a previous run left of" << record->interfaceName;
    _record = *record;
    _recorded = true;
    co_await teardown();
}

// Undoes the record in reverse; each step tolerates finding its change already gone.
QCoro::Task<> LinuxWireGuardTunnel::teardown()
{
    QPointer<LinuxWireGuardTunnel> self(this);
    if (!_recorded)
        co_return;
    // The relay's sockets close with it; the interface's packets have nowhere to go from now on.
    _relay.reset();
    const TunnelRecord record = _record;
    for (const int family : {6, 4}) {
        if (!(family == 4 ? record.ipv4Routing : record.ipv6Routing))
            continue;
        for (const QStringList& step : FullTunnelRoutes::undoSteps(family)) {
            co_await ip(step);
            if (!self)
                co_return;
        }
    }
    if (!record.srcValidMarkBefore.isEmpty())
        writeSysctl(srcValidMark, record.srcValidMarkBefore);
    co_await _dns.revert(record);
    if (!self)
        co_return;
    const QStringList removeLink{QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("dev"), record.interfaceName};
    co_await ip(removeLink);
    if (!self)
        co_return;
    // After the link: its addresses are gone before ARP may name them again.
    if (record.arpGuard) {
        if (auto failed = co_await nft(ArpGuardRuleset::remove()))
            qCWarning(lcLinuxTunnel) << "could not remove the ARP guard:" << *failed;
        if (!self)
            co_return;
    }
    if (record.userspace)
        co_await endUserspace();
    if (!self)
        co_return;
    _run.remove(recordName());
    _record = {};
    _recorded = false;
}

// wireguard-go leaves once its interface is gone; one that lingers is asked, then made, to go.
QCoro::Task<> LinuxWireGuardTunnel::endUserspace()
{
    QPointer<LinuxWireGuardTunnel> self(this);
    // Found through /proc and not through _userspace, because after a crash the process was
    // started by an earlier run and is not our child.
    QList<pid_t> pids = userspaceProcesses(_options.interfaceName);
    const QDateTime until = _clock.now().addMSecs(userspaceExit.count());
    while (!pids.isEmpty() && _clock.now() < until) {
        co_await _clock.sleep(milliseconds(20));
        if (!self)
            co_return;
        pids = userspaceProcesses(_options.interfaceName);
    }
    // `pids` holds the last scan, so these are the processes still there after about two seconds.
    for (const pid_t pid : std::as_const(pids))
        ::kill(pid, SIGKILL);
    // A killed process cannot remove its own control socket, so the file is deleted for it.
    if (!pids.isEmpty())
        QFile::remove(QStringLiteral("/var/run/wireguard/%1.sock").arg(_options.interfaceName));
}

void LinuxWireGuardTunnel::schedulePoll(CancelToken cancel, milliseconds delay)
{
    _pollTimer = ScopedTimer(_clock, delay, false, [this, cancel] { _work.start(poll(cancel)); });
}

QCoro::Task<> LinuxWireGuardTunnel::poll(CancelToken cancel)
{
    const QStringList show{QStringLiteral("show"), _options.interfaceName, QStringLiteral("latest-handshakes")};
    const std::optional<ProcessOutput> shown = co_await unlessCancelled(cancel, command(QStringLiteral("wg"), show));
    if (!shown)
        co_return;
    if (!shown->started || shown->exitCode != 0) {
        // The link went away underneath us: clear what is left of it.
        QPointer<LinuxWireGuardTunnel> self(this);
        _work.cancel();
        co_await teardown();
        if (self)
            setStage(Stage::disconnected, QStringLiteral("La interfaz del túnel desapareció."));
        co_return;
    }
    if (!_handshake) {
        for (const QByteArray& line : shown->standardOutput.split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() == 2 && fields[1].toLongLong() > 0)
                _handshake = true;
        }
        if (!_handshake) {
            ++_polls;
            schedulePoll(cancel, _polls < fastPolls ? fastPoll : handshakePoll);
            co_return;
        }
        setStage(Stage::connected);
    }
    schedulePoll(cancel, linkPoll);
}

// Gives no value, rather than zeros, when not connected or when `wg` fails, so callers can tell
// "unknown" from "no traffic".
QCoro::Task<std::optional<LinuxWireGuardTunnel::Transfer>> LinuxWireGuardTunnel::transfer()
{
    if (_stage != Stage::connected)
        co_return std::nullopt;
    const QStringList show{QStringLiteral("show"), _options.interfaceName, QStringLiteral("transfer")};
    const ProcessOutput shown = co_await command(QStringLiteral("wg"), show);
    if (!shown.started || shown.exitCode != 0)
        co_return std::nullopt;
    Transfer total;
    for (const QByteArray& line : shown.standardOutput.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The fields are key, bytes received and bytes sent, added up over the peers: "KEY 1200
        // 3400" adds 1200 to received and 3400 to sent.
        if (fields.size() == 3) {
            total.received += fields[1].toLongLong();
            total.sent += fields[2].toLongLong();
        }
    }
    co_return total;
}

QCoro::Task<std::optional<LinuxWireGuardTunnel::PeerTraffic>> LinuxWireGuardTunnel::peerTraffic()
{
    if (_stage != Stage::connected || !_settings)
        co_return std::nullopt;
    const QByteArray peer = _settings->peerPublicKey.toLatin1();
    const QStringList dump{QStringLiteral("show"), _options.interfaceName, QStringLiteral("dump")};
    const ProcessOutput shown = co_await command(QStringLiteral("wg"), dump);
    if (!shown.started || shown.exitCode != 0)
        co_return std::nullopt;
    // Peer lines: public key, preshared key, endpoint, allowed ips, latest handshake, received,
    // sent, keepalive; tab-separated. The interface's own first line has four fields.
    for (const QByteArray& line : shown.standardOutput.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 8 && fields[0] == peer)
            co_return PeerTraffic{.received = fields[5].toLongLong(), .sent = fields[6].toLongLong(),
                                  .latestHandshake = fields[4].toLongLong()};
    }
    co_return std::nullopt;
}

QCoro::Task<bool> LinuxWireGuardTunnel::refreshEndpoint()
{
    if (_stage != Stage::connected || !_settings)
        co_return false;
    // Through the relay the interface's peer is the relay's loopback port, which no path change
    // moves; the relay's own socket to the server is routed afresh with every datagram.
    if (_relay)
        co_return true;
    const QStringList arguments{QStringLiteral("set"), _options.interfaceName, QStringLiteral("peer"),
                                _settings->peerPublicKey, QStringLiteral("endpoint"), _settings->endpoint()};
    const ProcessOutput out = co_await command(QStringLiteral("wg"), arguments);
    co_return out.started && out.exitCode == 0;
}

} // namespace lumora
