/*
 * Runs a VLESS connection through an Xray or v2ray core, either the system-wide one or a child
 * process, and reports connected only after traffic has crossed it and come back. connect clears
 * leftovers, starts a core, waits for its SOCKS port, makes the round trip and sets the system
 * proxy. Other calls can run during each co_await, so connect, disconnect, dispose and a core's
 * unexpected end raise _generation; a resumed step that finds another number gives up. cleanup
 * undoes polling, proxy and core.
 */
#include "core/tunnel/engines/xray_desktop_engine.h"

#include "core/network/tcp_probe.h"
#include "core/platform/linux/local_port.h"
#include "core/tunnel/desktop/core_round_trip.h"
#include "core/tunnel/engines/xray_config_builder.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <signal.h>
#include <unistd.h>

namespace lumora {

Q_LOGGING_CATEGORY(lcXray, "lumora.tunnel.xray")

using nlohmann::ordered_json;

namespace {
// Bounds the wait for the SOCKS port. If each probe uses its full 400 ms, a round takes 650 ms
// with the pause, and the 13th and last starts at 7800 ms.
constexpr milliseconds portDeadline{8000};
constexpr milliseconds portProbeLimit{400};
constexpr milliseconds portRetry{250};
constexpr milliseconds terminateGrace{3000};
constexpr milliseconds statsInterval{2000};
constexpr milliseconds leftoverPoll{100};
// The round trip through the core: a few tries, as the first may meet a core still settling.
constexpr milliseconds roundTripDeadline{7000};
// A probe of a running connection; its caller may give up sooner.
constexpr milliseconds coreProbeLimit{2000};
constexpr milliseconds roundTripRetry{300};
constexpr int roundTripTries = 3;
// What the core last said, for the reason of a failed round trip.
constexpr qsizetype logTail = 16 * 1024;
// Names the core and the program that started it, so that a later start can end a core its
// crashed owner left running, and only that.
const QString ownerFile = QStringLiteral("core.pid");

AppError error(const char* code, QString message) { return AppError{QString::fromLatin1(code), std::move(message), {}}; }

AppError startFailed()
{
    return error("XRAY_START_FAILED", QStringLiteral("El proxy Xray no llegó a escuchar (revisa el servidor/SNI)."));
}

AppError abandoned() { return error("XRAY_ERROR", QStringLiteral("Conexión Xray cancelada.")); }

AppError portTaken(quint16 port)
{
    return error("XRAY_START_FAILED",
                 QStringLiteral("El puerto local 127.0.0.1:%1 ya está en uso por otro programa.").arg(port));
}

AppError listenerNotOurs()
{
    return error("XRAY_START_FAILED",
                 QStringLiteral("Otro programa escucha en 127.0.0.1:%1 en lugar del proxy Xray.").arg(XrayDesktopEngine::socksPort));
}

AppError noSystemProxy()
{
    return error("XRAY_PROXY_UNAVAILABLE",
                 QStringLiteral("No se pudo configurar el proxy del sistema (no hay gsettings ni kwriteconfig5) y el "
                                "modo para todo el sistema no está disponible: ningún programa pasaría por la VPN."));
}

// Why nothing came back through the core, from what the core logged while it tried.
AppError notCrossed(const QByteArray& log, const QString& failure)
{
    // In lower case, so the words below match however the core writes them. With the system-wide
    // core this log is empty, and only the failure text decides.
    const QString said = QString::fromUtf8(log).toLower();
    const auto any = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&](const char* w) { return said.contains(QLatin1String(w)); });
    };
    QString message;
    // The order decides when several words occur: a log with both "failed to dial" and "x509" gets
    // the TLS message, which says more than that the server was not reached.
    if (any({"x509", "tls:", "certificate", "handshake"}))
        message = QStringLiteral("El servidor VLESS rechazó la conexión TLS (revisa el SNI y el certificado).");
    else if (any({"connection refused", "no route to host", "network is unreachable", "i/o timeout", "no such host",
                  "failed to dial", "dial tcp"}))
        message = QStringLiteral("No se pudo llegar al servidor VLESS (revisa la dirección y el puerto).");
    else if (failure == QLatin1String("timed out"))
        message = QStringLiteral("El servidor VLESS no respondió a tiempo.");
    else
        message = QStringLiteral("El servidor VLESS no aceptó la conexión (revisa el id de usuario y la ruta).");
    QString lastLine;
    // Ends up with the last non-empty line, which goes into the error's details, cut to 300
    // characters, beside the probe's own failure text.
    for (const QString& line : QString::fromUtf8(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lastLine = line.trimmed();
    return AppError{QStringLiteral("XRAY_TUNNEL_FAILED"), message,
                    nlohmann::json{{"probe", failure.toStdString()}, {"core", lastLine.left(300).toStdString()}}};
}

// Signal 0 delivers nothing and only asks whether the process can be signalled. Numbers of 0 and
// below are ruled out because kill takes them for process groups. A process this user may not
// signal counts as not alive.
bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

// The command line of a process, its arguments joined by spaces.
QString commandLine(qint64 pid)
{
    // The kernel separates the arguments with NUL bytes. A process that has ended gives an empty
    // string.
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().replace('\0', ' ')) : QString();
}

// v2ray as Debian ships it has no geoip.dat, so "geoip:private" becomes the ranges it stands for.
void adaptForV2ray(ordered_json& doc)
{
    static const char* privateRanges[] = {"0.0.0.0/8",      "10.0.0.0/8",     "100.64.0.0/10", "127.0.0.0/8",
                                          "169.254.0.0/16", "172.16.0.0/12",  "192.0.0.0/24",  "192.168.0.0/16",
                                          "198.18.0.0/15",  "224.0.0.0/4",    "240.0.0.0/4",   "::1/128",
                                          "fc00::/7",       "fe80::/10"};
    for (auto& rule : doc["routing"]["rules"]) {
        if (!rule.contains("ip"))
            continue;
        // Built anew, as one entry turns into fourteen: a list of "geoip:private" and one other
        // entry grows from 2 to 15. Other entries keep their place in the order.
        ordered_json ips = ordered_json::array();
        for (const auto& ip : rule["ip"]) {
            if (ip == "geoip:private") {
                for (const char* range : privateRanges)
                    ips.push_back(range);
            } else {
                ips.push_back(ip);
            }
        }
        rule["ip"] = ips;
    }
}

// The round trip that tells "connected" goes to the server's own address: through the tunnel
// even where that address is a private one, which the document otherwise sends direct.
void routeServerThroughTunnel(ordered_json& doc, const QString& server, int port)
{
    // The rule below refers to the outbound by this tag, and takes the first outbound in the
    // document to be the VLESS one.
    doc["outbounds"][0]["tag"] = "tunnel";
    ordered_json rule = {{"type", "field"}, {"port", std::to_string(port)}, {"outboundTag", "tunnel"}};
    // QHostAddress is null for anything but a literal address, so a host name gets a domain rule;
    // "full:" matches that exact name and not its subdomains.
    if (QHostAddress(server).isNull())
        rule["domain"] = ordered_json::array({"full:" + server.toStdString()});
    else
        rule["ip"] = ordered_json::array({server.toStdString()});
    ordered_json& rules = doc["routing"]["rules"];
    // The core takes the first rule that matches, so this one goes in ahead of the last: rules A,
    // B become A, new, B. The list must hold at least one rule, or there is no last one to go
    // before.
    rules.insert(rules.end() - 1, rule);
}

// Counters may come as JSON numbers or as strings: 2048 and "2048" both give 2048. Text that is no
// whole number, and other JSON types, count as 0.
qint64 statValue(const ordered_json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number())
        return qint64(value.get<double>());
    if (value.is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
    return 0;
}
} // namespace

XrayDesktopEngine::XrayDesktopEngine(Clock& clock, ProcessRunner& runner, XrayBinaryResolver& resolver,
                                     SystemProxy& proxy, SystemWideCore* systemWide, QObject* parent)
    : TunnelEngine(parent), _clock(clock), _runner(runner), _resolver(resolver), _proxy(proxy), _systemWide(systemWide)
{
    // The system-wide core is optional; with a null pointer connect goes straight to a core of its
    // own.
    if (_systemWide)
        QObject::connect(_systemWide, &SystemWideCore::ended, this, &XrayDesktopEngine::onSystemWideEnded);
}

XrayDesktopEngine::~XrayDesktopEngine()
{
    if (_attempt) {
        if (_attempt->process) {
            // Taken off its signals first, so that the kill below does not call back into an
            // engine that is being destroyed.
            _attempt->process->disconnect();
            _attempt->process->kill();
            // A destructor can't co_await, so this blocks, for at most one second.
            _attempt->process->waitForFinished(1000);
        }
        if (!_attempt->dir.isEmpty())
            QDir(_attempt->dir).removeRecursively();
    }
}

QCoro::Task<Result<void>> XrayDesktopEngine::setProtocol(VpnProtocol) { co_return Success(); }

QString XrayDesktopEngine::configDir() const { return _attempt ? _attempt->dir : QString(); }

QCoro::Task<Result<void>> XrayDesktopEngine::connect(TunnelConfig config)
{
    // The number of this attempt. A later connect or disconnect raises the member, and this
    // coroutine sees the difference when it resumes.
    const quint64 generation = ++_generation;
    QPointer<XrayDesktopEngine> self(this);
    // self is tested first, because _generation can't be read once the engine is gone.
    const auto gone = [&] { return !self || generation != _generation; };
    setStatus(TunnelStatus::connecting);
    // Kept for probeTraffic, which repeats the round trip to the same server.
    _probed = config;
    // Otherwise readTraffic could give the last connection's count until the first sample of this
    // one.
    _downlink = 0;
    if (!config.xray) {
        setStatus(TunnelStatus::failed);
        co_return Failure{error("XRAY_CONFIG_MISSING", QStringLiteral("Este transporte requiere configuración Xray (VLESS)."))};
    }
    // Runs before any core is started: a core left by a crashed run could still hold the local
    // ports this one needs.
    if (_recovery != Recovery::done) {
        co_await recover();
        if (gone())
            co_return Failure{abandoned()};
    }
    // A renegotiation can reach this transport again while the previous core still runs.
    if (_attempt || _proxyApplied || _systemWideUp) {
        co_await cleanup();
        if (gone())
            co_return Failure{abandoned()};
    }
    if (_systemWide) {
        const SystemWideCore::Outcome outcome = co_await _systemWide->start(config);
        if (gone()) {
            // _systemWideUp is not set yet, so no cleanup knows of this core; the superseded
            // attempt has to stop what it started.
            if (self && outcome.core)
                co_await _systemWide->stop();
            co_return Failure{abandoned()};
        }
        if (outcome.core)
            co_return co_await connectSystemWide(generation, config, *outcome.core);
        // An unavailable core leads on to the engine's own core below; any other failure ends the
        // connect with its error and tries nothing else.
        if (!outcome.unavailable) {
            setStatus(TunnelStatus::failed);
            co_return Failure{outcome.error};
        }
        // No system-wide core here: the engine's own, for programs that follow the proxy setting.
    }
    const std::optional<XrayBinary> binary = co_await _resolver.resolve();
    if (gone())
        co_return Failure{abandoned()};
    if (!binary) {
        setStatus(TunnelStatus::failed);
        co_return Failure{error("XRAY_BINARY_MISSING",
                                QStringLiteral("No se encontró el binario xray-core. Instálalo en ~/.config/lumoravpn/bin o "
                                               "define LUMORA_XRAY_BIN (ver docs/OBFUSCATION_STATUS.md)."))};
    }
    // Remembered for queryStats, which needs the core's path and dialect while connected.
    _binary = binary;

    auto attempt = std::make_shared<Attempt>();
    QString failure;
    try {
        ordered_json doc = XrayConfigBuilder::buildClientConfig(
            config.serverAddress, config.serverPort, config.xray->sni, config.xray->uuid, config.xray->path,
            {.localHttpPort = httpPort, .apiPort = apiPort});
        routeServerThroughTunnel(doc, config.serverAddress, config.serverPort);
        if (binary->dialect == XrayBinary::Dialect::v2ray)
            adaptForV2ray(doc);
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/lumora_xray_XXXXXX"));
        if (!dir.isValid())
            throw std::runtime_error("No se pudo crear la carpeta temporal de Xray.");
        // The QTemporaryDir object ends with this block but the core needs the folder longer. From
        // here on the attempt owns it, and stopAttempt or the destructor removes it.
        dir.setAutoRemove(false);
        attempt->dir = dir.path();
        attempt->file = dir.filePath(QStringLiteral("config.json"));
        // Stored before the document is written, so that the cleanup after a failed write finds
        // the folder and removes it.
        _attempt = attempt;
        QFile file(attempt->file);
        // The document holds the user's VLESS id.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)
            || file.write(QByteArray::fromStdString(doc.dump(2))) < 0 || !file.flush())
            throw std::runtime_error("No se pudo escribir la configuración de Xray.");
    } catch (const std::exception& e) {
        // co_await isn't allowed in a catch block, so the cleanup waits until after it. A null
        // failure means the document was written.
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isNull()) {
        const std::optional<QString> rejected = co_await testConfig(*binary, attempt->file);
        if (gone()) {
            // Ends only this attempt. A full cleanup here could take down what a newer connect has
            // set up in the meantime.
            co_await stopAttempt(attempt);
            co_return Failure{abandoned()};
        }
        if (rejected) {
            setStatus(TunnelStatus::failed);
            co_return Failure{error("XRAY_CONFIG_INVALID", *rejected)};
        }
        // Our core would die on bind while the stranger answers in its place.
        if (const std::optional<quint16> taken = LocalPort::firstTaken({socksPort, quint16(httpPort), quint16(apiPort)})) {
            co_await cleanup();
            if (self)
                setStatus(TunnelStatus::failed);
            co_return Failure{portTaken(*taken)};
        }

        attempt->process = std::make_unique<QProcess>();
        QProcess* process = attempt->process.get();
        process->setStandardInputFile(QProcess::nullDevice());
        // Errors and normal output land in one log, in which notCrossed looks for the reason of a
        // failure.
        process->setProcessChannelMode(QProcess::MergedChannels);
        // The handler holds a plain pointer to the attempt, which owns the process and so outlives
        // this connection in ordinary use; stopAttempt disconnects the process before letting go
        // of it.
        QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, a = attempt.get()] {
            a->log += process->readAllStandardOutput();
            // Keeps the newest 16384 bytes: a log grown to 20000 loses its first 3616.
            if (a->log.size() > logTail)
                a->log.remove(0, a->log.size() - logTail);
        });
        // This handler holds a share of the attempt, and the attempt owns the process, so the two
        // keep each other alive until stopAttempt disconnects the process.
        QObject::connect(process, &QProcess::finished, this, [this, attempt] { _tasks.start(onProcessEnded(attempt)); });
        // Xray takes a "run" subcommand before its options; this v2ray dialect takes the options
        // directly.
        const QStringList arguments = binary->dialect == XrayBinary::Dialect::v2ray
            ? QStringList{QStringLiteral("-config"), attempt->file}
            : QStringList{QStringLiteral("run"), QStringLiteral("-config"), attempt->file};
        process->start(binary->path, arguments);
        if (process->processId() > 0) {
            QFile owner(QDir(attempt->dir).filePath(ownerFile));
            // Written as "core owner": a core 4321 started by program 1200 gives "4321 1200",
            // which endLeftoverCore splits at the space.
            if (owner.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
                owner.write(QByteArray::number(process->processId()) + ' ' + QByteArray::number(::getpid()));
        }

        const bool listening = co_await waitForPort(generation);
        if (gone()) {
            co_await stopAttempt(attempt);
            co_return Failure{abandoned()};
        }
        // Another program may be the one listening if our core has already ended.
        if (!listening || !attempt->process || attempt->process->state() == QProcess::NotRunning) {
            co_await cleanup();
            if (self)
                setStatus(TunnelStatus::failed);
            co_return Failure{startFailed()};
        }
        // An answer on the port does not tell who gave it, so the holder is checked by process id
        // before any traffic is sent there.
        if (!LocalPort::heldBy(attempt->process->processId(), socksPort)) {
            co_await cleanup();
            if (self)
                setStatus(TunnelStatus::failed);
            co_return Failure{listenerNotOurs()};
        }

        // Comes before the system proxy is changed, so that the desktop's programs are not sent
        // into a core that can't reach its server.
        const std::optional<AppError> blocked = co_await crossTheCore(generation, config, attempt);
        if (gone()) {
            co_await stopAttempt(attempt);
            co_return Failure{abandoned()};
        }
        if (blocked) {
            co_await cleanup();
            if (self)
                setStatus(TunnelStatus::failed);
            co_return Failure{*blocked};
        }

        const bool applied = co_await _proxy.enable();
        // _proxyApplied is still false here, so a cleanup that ran in the meantime did not undo
        // the proxy; this attempt has to do it.
        if (gone()) {
            if (applied)
                co_await _proxy.disable();
            if (self)
                co_await stopAttempt(attempt);
            co_return Failure{abandoned()};
        }
        // A core nothing is pointed at carries nothing: never "connected" for that.
        if (!applied) {
            co_await cleanup();
            if (self)
                setStatus(TunnelStatus::failed);
            co_return Failure{noSystemProxy()};
        }
        _proxyApplied = applied;
        setStatus(TunnelStatus::connected);
        _connectedSince = _clock.now();
        startStatsPolling();
        co_return Success();
    }
    // Reached only when building or writing the document threw; the paths above return by
    // themselves.
    co_await cleanup();
    if (self)
        setStatus(TunnelStatus::failed);
    co_return Failure{error("XRAY_ERROR", failure)};
}

// Asks the core to check the document without running it. No value means accepted or not
// decidable; a text is the core's own reason for refusing, which connect shows to the user.
QCoro::Task<std::optional<QString>> XrayDesktopEngine::testConfig(XrayBinary binary, QString file)
{
    const QStringList arguments = binary.dialect == XrayBinary::Dialect::v2ray
        ? QStringList{QStringLiteral("-test"), QStringLiteral("-config"), file}
        : QStringList{QStringLiteral("run"), QStringLiteral("-test"), QStringLiteral("-config"), file};
    const ProcessOutput out = co_await _runner.run(binary.path, arguments);
    // A program that did not even start counts as undecided here, and the real start then shows
    // the failure.
    if (!out.started || out.exitCode == 0)
        co_return std::nullopt;
    const QString text =
        (QString::fromUtf8(out.standardOutput) + QLatin1Char('\n') + QString::fromUtf8(out.standardError)).trimmed();
    // Builds without a check command: let the start show whether the document works.
    if (text.contains(QLatin1String("flag provided but not defined")) || text.contains(QLatin1String("unknown")))
        co_return std::nullopt;
    co_return text.isEmpty() ? QStringLiteral("Config Xray inválido.") : text;
}

QCoro::Task<bool> XrayDesktopEngine::waitForPort(quint64 generation)
{
    QPointer<XrayDesktopEngine> self(this);
    const QDateTime deadline = _clock.now().addMSecs(portDeadline.count());
    // A disconnect ends the wait at the next probe rather than at the deadline.
    while (self && generation == _generation && _clock.now() < deadline) {
        // Shows only that something accepts connections on the port; connect checks afterwards
        // that it is the engine's own process.
        const TcpProbeOutcome probe = co_await probeTcp(QStringLiteral("127.0.0.1"), socksPort, _clock, portProbeLimit);
        if (probe.kind == TcpProbeOutcome::Kind::connected)
            co_return true;
        co_await _clock.sleep(portRetry);
    }
    co_return false;
}

// Connected means traffic crossed the core to the server and back.
QCoro::Task<std::optional<AppError>> XrayDesktopEngine::crossTheCore(quint64 generation, TunnelConfig config,
                                                                   std::shared_ptr<Attempt> attempt)
{
    QPointer<XrayDesktopEngine> self(this);
    // The hello names the target itself: the core reads the name in it and goes there instead
    // of the address, so any other name would send the trip elsewhere.
    const CoreRoundTrip::Target target{config.serverAddress, quint16(config.serverPort), config.serverAddress};
    const QDateTime deadline = _clock.now().addMSecs(roundTripDeadline.count());
    CoreRoundTrip::Outcome outcome;
    for (int tries = 0; tries < roundTripTries; ++tries) {
        // Each try may use all the time that is left: if the first fails after 1000 ms, the second
        // starts 300 ms later with 5700 of the 7000 ms. A try that runs to its limit leaves
        // nothing for another.
        const milliseconds left(_clock.now().msecsTo(deadline));
        if (left <= milliseconds(0))
            break;
        outcome = co_await CoreRoundTrip::run(_clock, socksPort, target, left);
        // No error stands for two cases, crossed and superseded, so callers test gone() before
        // they take it as success.
        if (!self || generation != _generation || outcome.crossed)
            co_return std::nullopt;
        // Further tries are pointless once the engine's own core has ended. The system-wide core
        // has no process in the attempt, so this test is skipped for it.
        if (!_systemWideUp && (!attempt->process || attempt->process->state() == QProcess::NotRunning))
            break;
        co_await _clock.sleep(roundTripRetry);
        if (!self || generation != _generation)
            co_return std::nullopt;
    }
    qCWarning(lcXray) << "nothing came back through the core:" << outcome.failure;
    co_return notCrossed(attempt->log, outcome.failure);
}

// The system's core runs and the machine's traffic goes into it: connected once traffic crossed
// it. The desktop's proxy still points at it, so programs that follow it reach it directly.
QCoro::Task<Result<void>> XrayDesktopEngine::connectSystemWide(quint64 generation, TunnelConfig config, XrayBinary core)
{
    QPointer<XrayDesktopEngine> self(this);
    const auto gone = [&] { return !self || generation != _generation; };
    // Set before the first wait, so that a disconnect during it finds the core in cleanup and
    // stops it.
    _systemWideUp = true;
    _binary = core;
    // Holds no process, folder or log and is never stored in _attempt; it only gives crossTheCore
    // the argument it expects.
    auto attempt = std::make_shared<Attempt>();
    const bool listening = co_await waitForPort(generation);
    std::optional<AppError> blocked;
    // Not a conditional with a co_await in one branch: GCC 12 frees its result too early.
    if (!listening)
        blocked = startFailed();
    else if (!gone())
        blocked = co_await crossTheCore(generation, config, attempt);
    if (gone()) {
        if (self) {
            _systemWideUp = false;
            co_await _systemWide->stop();
        }
        co_return Failure{abandoned()};
    }
    if (blocked) {
        co_await cleanup();
        if (self)
            setStatus(TunnelStatus::failed);
        co_return Failure{*blocked};
    }
    const bool applied = co_await _proxy.enable();
    if (gone()) {
        if (applied)
            co_await _proxy.disable();
        co_return Failure{abandoned()};
    }
    // False is accepted here, unlike with the engine's own core: the machine's traffic goes into
    // the system's core even without the proxy setting.
    _proxyApplied = applied;
    qCInfo(lcXray) << "connected: every program goes through the system's core";
    setStatus(TunnelStatus::connected);
    _connectedSince = _clock.now();
    startStatsPolling();
    co_return Success();
}

void XrayDesktopEngine::onSystemWideEnded(const QString& reason)
{
    // Before connected, a connect under way finds out through its port wait or round trip and
    // reports the failure itself.
    if (!_systemWideUp || _status != TunnelStatus::connected)
        return;
    qCWarning(lcXray).noquote() << "the system's core ended while connected:" << reason;
    // Cleared first, so that cleanup does not ask a core that has already ended to stop.
    _systemWideUp = false;
    ++_generation;
    // The pointer is a parameter and not a capture: the lambda object is gone after this
    // statement, while a coroutine keeps its parameters in its own frame.
    _tasks.start([](QPointer<XrayDesktopEngine> self) -> QCoro::Task<> {
        co_await self->cleanup();
        if (self)
            self->setStatus(TunnelStatus::failed);
    }(this));
}

// Does its work once per engine: the first caller scans the temporary folder and restores the
// proxy, callers that come meanwhile wait for recoveryEnded, and later ones return at once.
QCoro::Task<> XrayDesktopEngine::recover()
{
    if (_recovery == Recovery::done)
        co_return;
    if (_recovery == Recovery::running) {
        co_await qCoro(this, &XrayDesktopEngine::recoveryEnded);
        co_return;
    }
    _recovery = Recovery::running;
    QPointer<XrayDesktopEngine> self(this);
    const QFileInfoList dirs =
        QDir(QDir::tempPath()).entryInfoList({QStringLiteral("lumora_xray_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& dir : dirs) {
        // The temporary folder is shared by all users of the machine, so folders of other users
        // are passed over.
        if (dir.ownerId() != ::geteuid())
            continue;
        co_await endLeftoverCore(dir.absoluteFilePath());
        if (!self)
            co_return;
    }
    co_await _proxy.recover();
    if (!self)
        co_return;
    // Set before the signal, so that whoever wakes up on it already sees the work as done.
    _recovery = Recovery::done;
    emit recoveryEnded();
}

QCoro::Task<> XrayDesktopEngine::endLeftoverCore(QString dir)
{
    QPointer<XrayDesktopEngine> self(this);
    QFile file(QDir(dir).filePath(ownerFile));
    // Without the file, or with an empty one, both numbers below become 0. No process is then
    // looked for, and the folder is simply removed.
    const QList<QByteArray> pids = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().split(' ') : QList<QByteArray>{};
    const qint64 core = pids.value(0).toLongLong();
    const qint64 owner = pids.value(1).toLongLong();
    // The folder of a running program of ours (this one or another copy) is not a leftover.
    if (owner == ::getpid() || (owner > 0 && alive(owner)))
        co_return;
    // Only a core that still runs this folder's document: the number may belong to another
    // program by now.
    if (alive(core) && commandLine(core).contains(dir)) {
        qCWarning(lcXray) << "ending a core an earlier run left behind";
        ::kill(pid_t(core), SIGTERM);
        // This core is no child of the running program, so no finished signal will come; it is
        // polled every 100 ms for up to 3 seconds before SIGKILL.
        const QDateTime deadline = _clock.now().addMSecs(terminateGrace.count());
        while (alive(core) && _clock.now() < deadline) {
            co_await _clock.sleep(leftoverPoll);
            if (!self)
                co_return;
        }
        if (alive(core))
            ::kill(pid_t(core), SIGKILL);
    }
    QDir(dir).removeRecursively();
}

// Undoes a connection in a fixed order: the proxy is taken back before the core stops, so that
// programs are not left pointing at a port nobody serves. With nothing set up it does next to
// nothing, so callers need not check first.
QCoro::Task<> XrayDesktopEngine::cleanup()
{
    QPointer<XrayDesktopEngine> self(this);
    stopStatsPolling();
    if (_proxyApplied) {
        // Cleared before the wait, so that a second cleanup running meanwhile does not undo the
        // proxy again. The exchanges below serve the same purpose.
        _proxyApplied = false;
        co_await _proxy.disable();
        if (!self)
            co_return;
    }
    if (auto attempt = std::exchange(_attempt, nullptr))
        co_await stopAttempt(attempt);
    if (self && std::exchange(_systemWideUp, false)) {
        co_await _systemWide->stop();
        if (!self)
            co_return;
    }
    if (self)
        _connectedSince.reset();
}

QCoro::Task<> XrayDesktopEngine::stopAttempt(std::shared_ptr<Attempt> attempt)
{
    // Only if it is still the current one: a superseded attempt must not clear the attempt of a
    // newer connect.
    if (_attempt == attempt)
        _attempt.reset();
    // Moved out before the first wait, so a second call for the same attempt finds no process to
    // stop.
    if (auto process = std::move(attempt->process)) {
        // Without this the wanted end would reach onProcessEnded like a crash. It also drops the
        // share of the attempt that the finished handler holds.
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            // Asks politely first and kills only after 3 seconds, then waits as long again for the
            // kill to take effect.
            if (!co_await waitForExit(process.get(), _clock, terminateGrace)) {
                process->kill();
                co_await waitForExit(process.get(), _clock, terminateGrace);
            }
        }
        // Deleted later from the event loop and not here, where one of the process's own signals
        // may still be on the call stack.
        process.release()->deleteLater();
    }
    // Comes after the core has ended, as its document lies in this folder.
    if (!attempt->dir.isEmpty())
        QDir(attempt->dir).removeRecursively();
    attempt->dir.clear();
    attempt->file.clear();
}

QCoro::Task<> XrayDesktopEngine::onProcessEnded(std::shared_ptr<Attempt> attempt)
{
    // An attempt that is no longer the current one has been replaced or stopped, and its end says
    // nothing about the connection now up.
    if (attempt != _attempt || _status != TunnelStatus::connected)
        co_return; // a connect in progress notices on its own
    qCWarning(lcXray) << "the Xray core ended while connected";
    // Makes coroutines still waiting under the old number give up when they resume.
    ++_generation;
    QPointer<XrayDesktopEngine> self(this);
    co_await cleanup();
    if (self)
        setStatus(TunnelStatus::failed);
}

QCoro::Task<> XrayDesktopEngine::disconnect()
{
    // Raised before anything is awaited, so a connect under way stops at its next check and can't
    // report connected after this.
    ++_generation;
    QPointer<XrayDesktopEngine> self(this);
    setStatus(TunnelStatus::disconnecting);
    co_await cleanup();
    if (self)
        setStatus(TunnelStatus::disconnected);
}

// Can't wait, so it only asks the core to end and starts the other steps as tasks. The attempt
// itself stays, and its folder is removed by a later cleanup or by the destructor.
void XrayDesktopEngine::dispose()
{
    ++_generation;
    stopStatsPolling();
    if (_attempt && _attempt->process && _attempt->process->state() != QProcess::NotRunning)
        _attempt->process->terminate();
    // The flag is cleared as the task starts, so that a cleanup running later does not switch the
    // proxy off a second time.
    if (std::exchange(_proxyApplied, false))
        _tasks.start(_proxy.disable());
    if (std::exchange(_systemWideUp, false))
        _tasks.start(_systemWide->stop());
}

void XrayDesktopEngine::setStatus(TunnelStatus status)
{
    _status = status;
    emit statusChanged(status);
}

void XrayDesktopEngine::startStatsPolling()
{
    // The first sample comes one interval, 2 seconds, after connecting.
    _statsTimer = ScopedTimer(_clock, statsInterval, true, [this] {
        if (_status == TunnelStatus::connected)
            _tasks.start(emitSample());
    });
}

void XrayDesktopEngine::stopStatsPolling() { _statsTimer.cancel(); }

QCoro::Task<> XrayDesktopEngine::emitSample()
{
    QPointer<XrayDesktopEngine> self(this);
    // Read before the query, whose program may take a while, so that its run time is not added to
    // the duration.
    const QDateTime at = _clock.now();
    const auto [down, up] = co_await queryStats();
    if (!self || _status != TunnelStatus::connected)
        co_return;
    // readTraffic gives out this stored value and asks the core nothing, so its reading moves on
    // only with each sample.
    _downlink = down;
    const milliseconds duration = _connectedSince ? milliseconds(_connectedSince->msecsTo(at)) : milliseconds(0);
    emit statsSampled(ByteStats{.bytesIn = down, .bytesOut = up, .duration = duration});
}

QCoro::Task<std::optional<TrafficReading>> XrayDesktopEngine::readTraffic()
{
    if (_status != TunnelStatus::connected)
        co_return std::nullopt;
    co_return TrafficReading{.received = _downlink};
}

QCoro::Task<bool> XrayDesktopEngine::probeTraffic()
{
    if (_status != TunnelStatus::connected || !_probed)
        co_return false;
    // The same trip as the one that let the connection count as up.
    const CoreRoundTrip::Target target{_probed->serverAddress, quint16(_probed->serverPort), _probed->serverAddress};
    const CoreRoundTrip::Outcome outcome = co_await CoreRoundTrip::run(_clock, socksPort, target, coreProbeLimit);
    co_return outcome.crossed;
}

// Runs the core's command-line API client against the local statistics port and returns bytes down
// and up. A client that does not start or exits with an error gives 0 and 0, which a caller can't
// tell from a connection without traffic.
QCoro::Task<std::pair<qint64, qint64>> XrayDesktopEngine::queryStats()
{
    if (!_binary)
        co_return std::pair<qint64, qint64>{0, 0};
    const QString server = QStringLiteral("--server=127.0.0.1:%1").arg(apiPort);
    ProcessOutput out;
    if (_binary->dialect == XrayBinary::Dialect::v2ray) {
        // v2ray keeps its API client in a companion program.
        const QString companion = QFileInfo(_binary->path).dir().filePath(QStringLiteral("v2ctl"));
        // The companion next to the core is preferred, since it belongs to the same installation;
        // otherwise the bare name leaves it to the search path.
        const QString program = QFileInfo(companion).isFile() ? companion : QStringLiteral("v2ctl");
        const QStringList arguments{QStringLiteral("api"), server, QStringLiteral("StatsService.QueryStats"),
                                    QStringLiteral("pattern: \"\" reset: false")};
        out = co_await _runner.run(program, arguments);
    } else {
        const QStringList arguments{QStringLiteral("api"), QStringLiteral("statsquery"), server};
        out = co_await _runner.run(_binary->path, arguments);
    }
    if (!out.started || out.exitCode != 0)
        co_return std::pair<qint64, qint64>{0, 0};
    co_return parseStats(out.standardOutput, _binary->dialect);
}

// Adds up every counter whose name ends in "downlink" or "uplink", whatever stands before it:
// downlinks of 300 and 200 give 500 down. Other counters are ignored.
std::pair<qint64, qint64> XrayDesktopEngine::parseStats(const QByteArray& output, XrayBinary::Dialect dialect)
{
    qint64 down = 0;
    qint64 up = 0;
    const auto add = [&](const QString& name, qint64 value) {
        if (name.endsWith(QLatin1String("downlink")))
            down += value;
        else if (name.endsWith(QLatin1String("uplink")))
            up += value;
    };
    if (dialect == XrayBinary::Dialect::v2ray) {
        // Text format, one field per line: stat: < / name: "…" / value: N / >
        static const QRegularExpression name(QStringLiteral("^name:\\s*\"(.*)\"$"));
        static const QRegularExpression value(QStringLiteral("^value:\\s*(-?\\d+)$"));
        QString current;
        qint64 amount = 0;
        for (const QString& raw : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1String("stat:"))) {
                // Each block starts from nothing, so one without a value line counts as 0 and does
                // not take over the number before it.
                current.clear();
                amount = 0;
            } else if (const auto n = name.match(line); n.hasMatch()) {
                current = n.captured(1);
            } else if (const auto v = value.match(line); v.hasMatch()) {
                amount = v.captured(1).toLongLong();
            } else if (line == QLatin1String(">")) {
                // The closing line books the block: a name ending in "downlink" with value 120
                // adds 120 to down.
                add(current, amount);
            }
        }
        return {down, up};
    }
    try {
        const ordered_json doc = ordered_json::parse(output.toStdString());
        if (!doc.is_object())
            return {0, 0};
        // An answer without the "stat" list is taken as no counters yet, not as an error.
        if (!doc.contains("stat"))
            return {0, 0};
        for (const auto& entry : doc.at("stat")) {
            const QString n = entry.contains("name") ? QString::fromStdString(entry.at("name").get<std::string>()) : QString();
            // An entry without a value counts as 0, and one without a name matches neither
            // direction.
            add(n, entry.contains("value") ? statValue(entry.at("value")) : 0);
        }
    } catch (const std::exception&) {
        // Broken JSON or a name of the wrong type drops the sums made so far too, so half-read
        // totals are never returned.
        return {0, 0};
    }
    return {down, up};
}

} // namespace lumora
