/*
 * Runs a bus daemon on a socket in a temporary folder and points polkitd, the tunnel service and
 * its clients at it through DBUS_SYSTEM_BUS_ADDRESS. startBus has to come first, because the
 * others connect to that socket; clients come after the service they call. The start methods for
 * the bus, polkitd and the service poll until each is reachable and return false when it is not.
 * Long-lived processes go through launch(), whose list the destructor stops and frees, while
 * single dbus-send calls use a local QProcess.
 */
#include "tunnel_service_bus.h"

#include "wireguard_lab.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

namespace lumora::test {

namespace {
// The defaults of Debian's system bus: nobody owns names or calls methods unless a policy file
// allows it.
const char* const privateBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
%2</busconfig>
)";

// Asks with SIGTERM first, so a process can clean up, and uses SIGKILL after 5 s. A process that
// has already ended costs no wait.
void stopProcess(QProcess* p)
{
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
}

} // namespace

// Only a reference to the lab is kept and its namespace name is read at each launch, so the lab
// must outlive this object. QTemporaryDir creates its folder for the owner alone, hence the wider
// mode.
TunnelServiceBus::TunnelServiceBus(const WireGuardLab& lab) : _lab(lab)
{
    // The bus socket must be reachable by the ordinary users of the test.
    ::chmod(QFile::encodeName(_dir.path()).constData(), 0755);
}

TunnelServiceBus::~TunnelServiceBus()
{
    // The clients first, then the service (which tears its tunnel down), then the bus.
    for (QProcess* p : _processes) {
        // polkitd is stopped in this loop too. A bus or service that failed to launch left its
        // pointer null but is still in the list, so it is covered here as well.
        if (p != _service && p != _bus)
            stopProcess(p);
    }
    if (_service)
        stopProcess(_service);
    if (_bus)
        stopProcess(_bus);
    qDeleteAll(_processes);
    // Removed last, when the polkitd that used these files has ended.
    for (const QString& file : std::as_const(_installed))
        QFile::remove(file);
}

// Names the first missing tool only. polkitd is left to startPolkit, since a test with a fixed
// answer does without it.
QString TunnelServiceBus::missingFacility()
{
    for (const char* tool : {"dbus-daemon", "dbus-send", "setpriv", "getent"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString("%1 is not installed").arg(tool);
    }
    return {};
}

QProcess* TunnelServiceBus::launch(const QStringList& command, const QStringList& environment)
{
    auto* p = new QProcess;
    // Listed before the start, so a process that fails to start is still freed by the destructor.
    _processes << p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", address());
    // Splits at the first '=' only: "A=b=c" sets A to "b=c".
    for (const QString& item : environment)
        env.insert(item.section('=', 0, 0), item.section('=', 1));
    p->setProcessEnvironment(env);
    // Keeps error output out of the lines that waitForLine reads.
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(command.first(), command.mid(1));
    if (!p->waitForStarted(5000))
        return nullptr;
    return p;
}

bool TunnelServiceBus::startBus(const QStringList& extraPolicy)
{
    // The includes land after the default policy in the file. Among rules of the same context
    // dbus-daemon lets the last match win, so they can open what the defaults deny.
    QString includes = "  <include>" + QString(LUMORA_SOURCE_DIR) + "/service/com.lumoravpn.Tunnel1.conf</include>\n";
    for (const QString& file : extraPolicy)
        includes += "  <include ignore_missing=\"yes\">" + file + "</include>\n";
    const QString configPath = _dir.filePath("bus.conf");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // Both values go into one arg() call, so a "%2" inside the socket path would not be taken for
    // a placeholder.
    config.write(QString::fromLatin1(privateBusConfig).arg(_dir.filePath("bus"), includes).toUtf8());
    config.close();
    // Without --nofork the daemon could detach, and stopping this child would no longer stop the
    // bus.
    _bus = launch({"dbus-daemon", "--nofork", "--config-file=" + configPath});
    // The socket file appearing is the sign of readiness; 250 rounds of 20 ms give it about 5 s.
    for (int i = 0; i < 250 && _bus; ++i) {
        if (QFileInfo::exists(_dir.filePath("bus")))
            return true;
        QThread::msleep(20);
    }
    return false;
}

bool TunnelServiceBus::startPolkit(const QString& grantedUser, QString* why)
{
    const QString polkitd = "/usr/lib/polkit-1/polkitd";
    if (!QFileInfo::exists(polkitd) || !QFileInfo::exists(polkitBusPolicy())) {
        *why = "polkitd is not installed";
        return false;
    }
    const QString action = "/usr/share/polkit-1/actions/com.lumoravpn.tunnel.policy";
    const QString rule = "/etc/polkit-1/rules.d/49-lumora-test.rules";
    for (const QString& file : {action, rule}) {
        // An existing file is refused, not overwritten, because the destructor deletes whatever is
        // in _installed.
        if (QFileInfo::exists(file)) {
            *why = file + " already exists";
            return false;
        }
    }
    // Noted before anything is written, so a failure further down still gets the files removed.
    _installed << action << rule;
    QFile::copy(QString(LUMORA_SOURCE_DIR) + "/service/com.lumoravpn.tunnel.policy", action);
    QFile rules(rule);
    if (!rules.open(QIODevice::WriteOnly)) {
        *why = "cannot write " + rule;
        return false;
    }
    // For other users the function returns nothing, which leaves the decision to later rules and
    // the action's own defaults.
    rules.write(QString("polkit.addRule(function(action, subject) {\n"
                        "    if (action.id == \"com.lumoravpn.tunnel.connect\" && subject.user == \"%1\")\n"
                        "        return polkit.Result.YES;\n"
                        "});\n")
                    .arg(grantedUser)
                    .toUtf8());
    rules.close();
    launch({polkitd, "--no-debug"});
    // Each round also waits for a dbus-send to run, so the limit is longer than the 5 s of pauses
    // alone.
    for (int i = 0; i < 250; ++i) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", address());
        p.setProcessEnvironment(env);
        p.start("dbus-send", {"--system", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.PolicyKit1"});
        p.waitForFinished(5000);
        if (p.readAllStandardOutput().contains("boolean true"))
            return true;
        QThread::msleep(20);
    }
    *why = "polkitd did not come onto the private bus";
    return false;
}

bool TunnelServiceBus::startService(bool authorize, const QString& program)
{
    const QString binary = program.isEmpty() ? QString(LUMORA_TUNNELD_FIXED_ANSWER_BINARY) : program;
    // `ip netns exec` replaces itself with the command, so processId() is the service's own and
    // signals reach it directly.
    _service = launch({"ip", "netns", "exec", _lab.clientNamespace(), binary},
                      {QString("LUMORA_TEST_AUTHORIZE=") + (authorize ? "yes" : "no")});
    for (int i = 0; i < 250 && _service; ++i) {
        if (serviceOnBus())
            return true;
        // A service that has ended will not take the name any more, so the remaining rounds are
        // skipped.
        if (_service->state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    return false;
}

// Asks the bus daemon who owns the name instead of calling the service, so the service's policy
// plays no part. No reply within 5 s, or an error, counts as not on the bus.
bool TunnelServiceBus::serviceOnBus() const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", address());
    p.setProcessEnvironment(env);
    p.start("dbus-send", {"--system", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.NameHasOwner", "string:com.lumoravpn.Tunnel1"});
    p.waitForFinished(5000);
    return p.readAllStandardOutput().contains("boolean true");
}

void TunnelServiceBus::killService()
{
    // `ip netns exec` runs the service in its own process: kill that, not only the wrapper.
    if (!_service)
        return;
    ::kill(pid_t(_service->processId()), SIGKILL);
    // Once the end is noticed here the state is NotRunning, and the destructor passes over the
    // service although `_service` stays set.
    _service->waitForFinished(5000);
}

bool TunnelServiceBus::stopService()
{
    if (!_service)
        return false;
    ::kill(pid_t(_service->processId()), SIGTERM);
    // The wait comes first, since exit status and code mean something only after the end. Dying
    // from an unhandled SIGTERM is a CrashExit and so returns false.
    return _service->waitForFinished(10000) && _service->exitStatus() == QProcess::NormalExit
           && _service->exitCode() == 0;
}

QProcess* TunnelServiceBus::startClient(const TunnelConfig& config, uint uid, bool localNetwork)
{
    QStringList command{"ip", "netns", "exec", _lab.clientNamespace(), "setpriv", "--reuid=" + QString::number(uid),
                        "--regid=" + QString::number(uid), "--clear-groups", LUMORA_TUNNEL_PROBE_BINARY,
                        config.serverAddress, QString::number(config.serverPort), config.serverPublicKey,
                        config.privateKey, config.tunnelIp, config.allowedIps, config.dns};
    if (localNetwork)
        command << "local-network";
    if (config.obfuscation) {
        for (const uint value : config.obfuscation->toList())
            command << QString::number(value);
    }
    return launch(command);
}

// The same drop from root as in startClient, but `arguments` are handed on unchanged.
QProcess* TunnelServiceBus::startVlessClient(const QStringList& arguments, uint uid)
{
    return launch(QStringList{"ip", "netns", "exec", _lab.clientNamespace(), "setpriv", "--reuid=" + QString::number(uid),
                              "--regid=" + QString::number(uid), "--clear-groups", LUMORA_VLESS_PROBE_BINARY}
                  + arguments);
}

// Lines that do not match are read and dropped, so wait for lines in the order the process prints
// them: one passed over here cannot be found by a later call.
QByteArray TunnelServiceBus::waitForLine(QProcess* process, const QByteArray& prefix, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs) {
        while (process->canReadLine()) {
            const QByteArray line = process->readLine().trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        // A process may end with whole lines still buffered, so giving up takes both an ended
        // process and no line left.
        if (process->state() == QProcess::NotRunning && !process->canReadLine())
            return {};
        // Waits in slices of 100 ms, so a silent process overruns `limitMs` by little.
        process->waitForReadyRead(100);
    }
    return {};
}

int TunnelServiceBus::callAs(uint uid, const QString& method, const QStringList& arguments, QByteArray* output) const
{
    return sendAs(uid, "com.lumoravpn.Tunnel1." + method, arguments, output);
}

// Needs no namespace, because a socket with a file path is reachable from any network namespace.
// The arguments are in dbus-send's own form, such as "string:text".
int TunnelServiceBus::sendAs(uint uid, const QString& member, const QStringList& arguments, QByteArray* output) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", address());
    p.setProcessEnvironment(env);
    // dbus-send prints an error reply to stderr; merging lets the caller find the error's name in
    // `output`.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("setpriv", QStringList{"--reuid=" + QString::number(uid), "--regid=" + QString::number(uid),
                                   "--clear-groups", "dbus-send", "--system", "--print-reply",
                                   "--dest=com.lumoravpn.Tunnel1", "/com/lumoravpn/Tunnel1", member}
                           + arguments);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        // Sets a call without an answer apart from dbus-send's own exit codes; `output` is left
        // untouched.
        return -1;
    }
    if (output)
        *output = p.readAll();
    return p.exitCode();
}

} // namespace lumora::test
