/*
 * Runs the system's VLESS core under its own account and redirects the machine's traffic into it
 * with nftables. start() first clears the previous run, then launches the core, waits until it
 * listens on its local ports, and applies the redirection last. Before each step that changes the
 * system a record is saved, and teardown() works from that record. It therefore serves a failed
 * start, a normal stop, a core that died, and what removeLeftovers() finds from an earlier
 * process. The object may be destroyed during an await, hence the QPointer checks after them.
 */
#include "core/platform/linux/linux_vless_tunnel.h"

#include "core/platform/linux/redirection_ruleset.h"
#include "core/platform/linux/system_core_config.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <csignal>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

Q_LOGGING_CATEGORY(lcVlessTunnel, "lumora.tunnel.vless.linux")

namespace {
// With a look every 50 ms, the 8 seconds allow at most about 160 looks for the listening ports.
constexpr milliseconds doorWait{8000};
constexpr milliseconds doorPoll{50};
constexpr milliseconds coreExit{3000};
constexpr milliseconds nftLimit{10'000};
constexpr qsizetype logTail = 8 * 1024;

AppError vlessError(const char* code, QString message)
{
    return AppError{QString::fromLatin1(code), std::move(message), {}};
}

QString nftProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("nft"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                                  QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

QString lastLine(const QByteArray& log)
{
    // Used to quote the core's last words in an error; 300 characters is the limit for one quote.
    const QList<QByteArray> lines = log.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed()).left(300);
}

// The uid a process runs as, from /proc.
bool sameFile(const QString& first, const QString& second)
{
    // stat follows links, so /proc/<pid>/exe leads to the program itself. Device and inode
    // together identify a file whatever its path, and a file that cannot be read counts as
    // different.
    struct stat a {}, b {};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0 && ::stat(QFile::encodeName(second).constData(), &b) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<uid_t> processUid(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Uid:")) {
            // The line holds the real, effective, saved and filesystem uids, separated by tabs.
            // simplified() turns the tabs into single spaces, so field 1 is the real uid.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 1)
                return uid_t(fields[1].toUInt());
        }
    }
    return std::nullopt;
}
} // namespace

LinuxVlessTunnel::LinuxVlessTunnel(Clock& clock, ProcessRunner& runner, Options options)
    : _clock(clock), _runner(runner), _options(std::move(options)), _run(_options.runDirectory)
{
}

LinuxVlessTunnel::~LinuxVlessTunnel()
{
    // Disconnected first, so that the kill does not call onCoreEnded on a half-destroyed object.
    // Removing the redirection needs an awaited nft run, which a destructor cannot do, so stop()
    // has to come before.
    if (_core) {
        _core->disconnect(this);
        _core->kill();
        _core->waitForFinished(1000);
    }
}

QString LinuxVlessTunnel::recordName() const { return QStringLiteral("vless-%1.json").arg(networkNamespaceTag()); }

Result<void> LinuxVlessTunnel::persist(const Record& record)
{
    // Set in memory before the write, so teardown() can still undo the step when the file cannot
    // be saved.
    _record = record;
    _recorded = true;
    // removeLeftovers() reads these same three keys, so they must be changed in both places.
    const nlohmann::json json{{"table", record.table}, {"core_pid", record.corePid},
                              {"core_path", record.corePath.toStdString()}};
    return _run.write(recordName(), QByteArray::fromStdString(json.dump()));
}

std::optional<uid_t> LinuxVlessTunnel::listenerUid(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QByteArray any = "00000000:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl, local, remote, state, queues, timer, retransmits, uid
        if (fields.size() > 7 && (fields[1] == local || fields[1] == any) && fields[3] == "0A")
            return uid_t(fields[7].toUInt());
    }
    return std::nullopt;
}

QCoro::Task<Result<void>> LinuxVlessTunnel::nft(QString transaction)
{
    const QString program = nftProgram();
    if (program.isEmpty())
        co_return Failure{vlessError("VLESS_FIREWALL_FAILED", QStringLiteral("nft no está instalado."))};
    // The script is read from standard input and applied as one transaction, so a refused script
    // changes nothing.
    const QStringList arguments{QStringLiteral("-f"), QStringLiteral("-")};
    const ProcessOutput out = co_await _runner.runWithInput(program, arguments, transaction.toUtf8(), nftLimit);
    if (out.started && out.exitCode == 0)
        co_return Success();
    const QString said = QString::fromUtf8(out.standardError).trimmed();
    qCWarning(lcVlessTunnel).noquote() << "nft refused the redirection:" << said;
    co_return Failure{vlessError("VLESS_FIREWALL_FAILED",
                                 QStringLiteral("No se pudo dirigir el tráfico al túnel VLESS: %1").arg(said.left(200)))};
}

QCoro::Task<Result<SystemCoreBinary>> LinuxVlessTunnel::start(VlessSettings settings, QString dnsServer)
{
    QPointer<LinuxVlessTunnel> self(this);
    // Ends a core from an earlier start, which would otherwise still hold the ports checked below.
    co_await stop();
    if (!self)
        co_return Failure{vlessError("VLESS_FAILED", QStringLiteral("cerrado"))};
    // Looked up again before every start: a core that changed hands since is not run.
    const std::optional<SystemCoreBinary> binary = SystemCoreBinary::find(_options.coreFolders);
    if (!binary)
        co_return Failure{vlessError("VLESS_CORE_MISSING",
                                     QStringLiteral("No hay un núcleo xray o v2ray del sistema en %1.")
                                         .arg(_options.coreFolders.join(QStringLiteral(" o "))))};
    const std::optional<CoreAccount> account = CoreAccount::lookup();
    if (!account)
        co_return Failure{vlessError("VLESS_CORE_MISSING",
                                     QStringLiteral("Falta la cuenta %1 del núcleo VLESS.").arg(QLatin1String(CoreAccount::name)))};
    // Checked before the launch, so a port held by another program is reported as such and not as
    // a core that failed to start.
    for (quint16 port : SystemCoreConfig::ports()) {
        if (listenerUid(port))
            co_return Failure{vlessError("VLESS_FAILED",
                                         QStringLiteral("El puerto local 127.0.0.1:%1 ya está en uso por otro programa.").arg(port))};
    }
    // Saved with pid 0 and no table. If the service dies here, teardown() finds nothing to kill.
    if (auto saved = persist(Record{.corePath = binary->path}); saved.isFailure())
        co_return Failure{saved.error()};

    auto* core = new QProcess(this);
    _core = core;
    _coreLog.clear();
    core->setProcessChannelMode(QProcess::MergedChannels);
    // Nothing of the service's environment but where the system keeps its trusted roots.
    QProcessEnvironment environment;
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {QStringLiteral("SSL_CERT_FILE"), QStringLiteral("SSL_CERT_DIR")}) {
        if (own.contains(name))
            environment.insert(name, own.value(name));
    }
    core->setProcessEnvironment(environment);
    const uid_t uid = account->uid;
    const gid_t gid = account->gid;
    // In the child, before the core runs: its own account only, and gone with the service.
    core->setChildProcessModifier([uid, gid] {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. The death signal is set after this because the kernel clears it when the
        // credentials change.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::getuid() != uid)
            ::_exit(126);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the service died before prctl ran, no signal will come. A parent of 1 shows that the
        // child was already orphaned.
        if (::getppid() == 1)
            ::_exit(126);
    });
    connect(core, &QProcess::readyReadStandardOutput, this, [this, core] {
        _coreLog += core->readAllStandardOutput();
        // Keeps just the last 8 KiB, enough for the last line quoted in errors, however long the
        // core runs.
        if (_coreLog.size() > logTail)
            _coreLog.remove(0, _coreLog.size() - logTail);
    });
    connect(core, &QProcess::finished, this, &LinuxVlessTunnel::onCoreEnded);
    const QStringList arguments = binary->dialect == SystemCoreBinary::Dialect::v2ray
        ? QStringList{QStringLiteral("-config"), QStringLiteral("stdin:")}
        : QStringList{QStringLiteral("run"), QStringLiteral("-config"), QStringLiteral("stdin:")};
    core->start(binary->path, arguments);
    if (!core->waitForStarted(5000)) {
        co_await teardown();
        co_return Failure{vlessError("VLESS_FAILED", QStringLiteral("El núcleo VLESS no arrancó."))};
    }
    // The document holds the user's id: it goes through a pipe, never a file.
    core->write(QByteArray::fromStdString(SystemCoreConfig::build(settings, dnsServer, binary->dialect).dump()));
    // The core reads its configuration up to the end of input, so the pipe must be closed.
    // QProcess closes it after the pending data is written.
    core->closeWriteChannel();
    // With the pid on disk, a later run can find and end this core if the service is killed from
    // here on.
    Record running = _record;
    running.corePid = core->processId();
    if (auto saved = persist(running); saved.isFailure()) {
        co_await teardown();
        co_return Failure{saved.error()};
    }

    // Traffic is redirected only once the core listens; earlier it would be sent to ports where
    // nothing answers.
    const std::optional<QString> notListening = co_await waitForDoors(uid);
    if (!self)
        co_return Failure{vlessError("VLESS_FAILED", QStringLiteral("cerrado"))};
    if (notListening) {
        co_await teardown();
        co_return Failure{vlessError("VLESS_FAILED", *notListening)};
    }
    // Saved before nft runs: a crash between the two leaves a record of a table that may not
    // exist, which is better than a table with no record.
    Record redirecting = _record;
    redirecting.table = true;
    if (auto saved = persist(redirecting); saved.isFailure()) {
        co_await teardown();
        co_return Failure{saved.error()};
    }
    const Result<void> applied =
        co_await nft(RedirectionRuleset::redirect(uid, SystemCoreConfig::redirectPort, SystemCoreConfig::dnsPort));
    if (!self)
        co_return Failure{vlessError("VLESS_FAILED", QStringLiteral("cerrado"))};
    if (applied.isFailure()) {
        co_await teardown();
        co_return Failure{applied.error()};
    }
    // From here on the core's exit is reported through ended(). Until now start() has returned the
    // failure itself.
    _up = true;
    qCInfo(lcVlessTunnel) << "the machine's traffic goes through the VLESS core";
    co_return Success(*binary);
}

// Both doors the firewall sends traffic to must be the core's own, under its account.
QCoro::Task<std::optional<QString>> LinuxVlessTunnel::waitForDoors(uid_t uid)
{
    // No value means that the ports are ready; a text is the reason for the failure.
    QPointer<LinuxVlessTunnel> self(this);
    const QDateTime deadline = _clock.now().addMSecs(doorWait.count());
    while (_clock.now() < deadline) {
        if (!_core || _core->state() == QProcess::NotRunning)
            co_return QStringLiteral("El núcleo VLESS terminó al arrancar: %1").arg(lastLine(_coreLog));
        bool all = true;
        for (quint16 port : SystemCoreConfig::ports()) {
            const std::optional<uid_t> holder = listenerUid(port);
            // A listener under another uid ends the wait at once, since redirected traffic would
            // reach that program.
            if (holder && *holder != uid)
                co_return QStringLiteral("Otro programa escucha en 127.0.0.1:%1.").arg(port);
            all = all && holder.has_value();
        }
        if (all)
            co_return std::nullopt;
        co_await _clock.sleep(doorPoll);
        if (!self)
            co_return QStringLiteral("cerrado");
    }
    co_return QStringLiteral("El núcleo VLESS no llegó a escuchar.");
}

QCoro::Task<> LinuxVlessTunnel::stop()
{
    _stopping = true;
    co_await teardown();
    _stopping = false;
}

void LinuxVlessTunnel::onCoreEnded()
{
    // An exit during start is noticed by waitForDoors(), and one during a stop is expected, so
    // neither is announced.
    if (_stopping || !_up)
        return;
    const QString reason = QStringLiteral("El núcleo VLESS terminó: %1").arg(lastLine(_coreLog));
    qCWarning(lcVlessTunnel).noquote() << reason;
    // The lambda captures nothing: its arguments are copied into the coroutine and outlive the
    // lambda object. ended() is emitted after the stop, when teardown has already finished.
    _tasks.start([](QPointer<LinuxVlessTunnel> self, QString why) -> QCoro::Task<> {
        co_await self->stop();
        if (self)
            emit self->ended(why);
    }(this, reason));
}

// Undoes the record in reverse: the redirection first, so that nothing is sent to a core that
// is no longer there, then the core.
QCoro::Task<> LinuxVlessTunnel::teardown()
{
    QPointer<LinuxVlessTunnel> self(this);
    _up = false;
    if (!_recorded)
        co_return;
    // A copy, because members must not be read after an await that may have outlived the object.
    const Record record = _record;
    if (record.table) {
        co_await nft(RedirectionRuleset::remove());
        if (!self)
            co_return;
    }
    if (QProcess* core = _core) {
        // From here the exit is intended, so onCoreEnded must not hear of it.
        core->disconnect(this);
        if (core->state() != QProcess::NotRunning) {
            core->terminate();
            // The core gets 3 seconds to leave by itself, then SIGKILL and up to 3 more to be
            // gone.
            if (!co_await waitForExit(core, _clock, coreExit)) {
                core->kill();
                co_await waitForExit(core, _clock, coreExit);
            }
        }
        if (!self)
            co_return;
        core->deleteLater();
        _core.clear();
    } else if (const std::optional<CoreAccount> account = CoreAccount::lookup(); account && record.corePid > 0) {
        // A core a killed service left: only if it still is that program under the core's account.
        // The program is compared by file, not by the path its link shows: a process started in
        // another mount namespace shows another path for the same file.
        if (processUid(record.corePid) == account->uid
            && sameFile(QStringLiteral("/proc/%1/exe").arg(record.corePid), record.corePath))
            ::kill(pid_t(record.corePid), SIGKILL);
    }
    // The record goes last, so a crash halfway through leaves it for removeLeftovers().
    _run.remove(recordName());
    _record = {};
    _recorded = false;
}

QCoro::Task<> LinuxVlessTunnel::removeLeftovers()
{
    const auto saved = _run.read(recordName());
    if (!saved) {
        // No record, no table of ours should stand; a start makes sure.
        if (!nftProgram().isEmpty())
            co_await nft(RedirectionRuleset::remove());
        co_return;
    }
    try {
        const nlohmann::json json = nlohmann::json::parse(saved->toStdString());
        // A missing key takes its default, and pid 0 makes teardown() skip the kill. A value of
        // the wrong type throws and ends in the handler below.
        _record = Record{json.value("table", false), json.value("core_pid", qint64(0)),
                         QString::fromStdString(json.value("core_path", std::string()))};
    } catch (const std::exception&) {
        // A record we cannot read: the table may still stand, so take it down anyway.
        _record = Record{.table = true};
    }
    _recorded = true;
    qCInfo(lcVlessTunnel) << "undoing what a previous run left of the VLESS redirection";
    // This process has no core of its own at this point, so teardown() looks for the recorded pid
    // in /proc.
    co_await teardown();
}

} // namespace lumora
