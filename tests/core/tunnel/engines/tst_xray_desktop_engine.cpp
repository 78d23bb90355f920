// XrayDesktopEngine with real child processes: fake cores written as scripts (the check passes,
// rejects, is unknown to the build; the core listens, never listens, exits at once, reports
// statistics), strangers on the local ports, a core left behind by a crashed run, and one
// end-to-end fetch through a real v2ray VLESS/WebSocket/TLS server on loopback, and its refusals. The ports are
// fixed: run under `flock /tmp/lumora-sys.lock`.
#include "core/tunnel/engines/xray_desktop_engine.h"
#include "pending_task.h"
#include "test_compare.h"
#include "engine_tasks.h"
#include "fake_socks_core.h"
#include "recording_system_proxy.h"
#include "test_certificates.h"
#include "test_program.h"
#include "virtual_clock.h"
#include "tunnel_status_names.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace lumora;
using test::disconnected;
using test::names;
using test::statusesOf;
using test::PendingTask;

namespace {
// The uplink value is a numeric string and the downlink a bare number, so one reply covers both
// forms the parser has to accept. The text holds no single quote, which lets FakeCore wrap it in a
// shell echo '...' as it stands.
const QString statsReply = R"({"stat":[{"name":"inbound>>>socks-in>>>traffic>>>uplink","value":"1200"},)"
                           R"({"name":"inbound>>>socks-in>>>traffic>>>downlink","value":3400}]})";

// The run of a core that listens on the SOCKS port itself, as the real one does.
const QString listens = R"(exec /usr/bin/python3 "$dir/listen.py" answer)";
// The same script with another mode: the port opens, yet a request through it gets no answer. With
// exec, python takes over the shell's process, so the pid the script wrote beforehand stays the
// pid of the listener.
const QString closes = R"(exec /usr/bin/python3 "$dir/listen.py" close)";
const QByteArray listenScript = test::fakeSocksCoreScript;

// A fake core: a script answering the check, the run and the statistics query.
struct FakeCore {
    // Holds the script, the listener, the copied document and the pid file, and takes them all
    // away with the object. The tests declare the FakeCore before the Rig, so the engine is
    // destroyed while the script still exists.
    QTemporaryDir dir;
    QString path;

    // Each argument is a shell fragment for one way the engine calls the core: the check, the run
    // and the statistics query. By default the check passes, the core listens and the query prints
    // statsReply, so a test states just the part that differs.
    explicit FakeCore(const QString& check = "exit 0", const QString& run = listens,
                      const QString& stats = "echo '" + statsReply + "'")
    {
        QFile listener(dir.filePath("listen.py"));
        listener.open(QIODevice::WriteOnly);
        listener.write(listenScript);
        listener.close();
        path = dir.filePath("xray");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The script picks its branch from its first two arguments; a call that matches none ends
        // with status 0 and prints nothing. The three-argument arg() fills the places in one pass,
        // so a percent sign inside a fragment is not taken for another place.
        f.write(QString("#!/bin/bash\n"
                        "dir=$(dirname \"$0\")\n"
                        "case \"$1 $2\" in\n"
                        "  'run -test') %1 ;;\n"
                        "  'run -config') cp \"$3\" \"$dir/seen.json\"; echo $$ > \"$dir/pid\"; %2 ;;\n"
                        "  'api statsquery') %3 ;;\n"
                        "esac\n")
                    .arg(check, run, stats)
                    .toUtf8());
        // The text has to be flushed to disk before the engine starts the script.
        f.close();
        // A newly written file has no execute permission, and without it the script could not be
        // started as a program.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        // The variable belongs to the whole process, so two FakeCore objects alive together would
        // overwrite each other's path.
        qputenv("LUMORA_XRAY_BIN", path.toUtf8());
    }
    // The folder goes away with this object, so a variable left set would point the next test at a
    // missing program.
    ~FakeCore() { qunsetenv("LUMORA_XRAY_BIN"); }

    // Gives 0 while the file is missing, empty or not a number. The tests read 0 as a core that
    // was not started, or has not yet got as far as writing its pid.
    qint64 pid() const
    {
        QFile f(dir.filePath("pid"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }
};

// Signal 0 delivers nothing and just tests whether the process exists. The guard matters: kill(0,
// 0) addresses the caller's own process group and would succeed, so a missing pid would look
// alive. A child that has ended still counts until its parent collects it, which is why many
// checks retry.
bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

// The id and the path match what the server in realV2rayServer accepts, and localhost is the name
// used there for its certificate. That test passes its own port and then replaces the id and the
// name row by row.
TunnelConfig loopbackConfig(quint16 port = 443)
{
    TunnelConfig c;
    c.serverAddress = "127.0.0.1";
    c.serverPort = port;
    c.xray = XrayTunnelConfig{.uuid = "b831381d-6324-4d53-ad4f-8cda48b30811", .path = "/ws", .sni = "localhost"};
    return c;
}

// The order of the members matters: the engine is built from the four above it and the resolver
// from the runner. Members are destroyed in reverse, so the engine goes first, while everything it
// was given still exists.
struct Rig {
    test::VirtualClock clock;
    ProcessRunner runner;
    XrayBinaryResolver resolver{runner};
    test::RecordingSystemProxy proxy;
    XrayDesktopEngine engine{clock, runner, resolver, proxy};

    // Lets real processes and sockets move while virtual time passes in small steps.
    template <typename T>
    bool drive(const PendingTask<T>& task, int maxSteps = 400)
    {
        // With the default 400 steps this gives up after about 4 s of real time and 20 s of
        // virtual time; 1000 steps give 10 s and 50 s. A task that is already done returns without
        // a wait, and false means that the steps ran out.
        for (int i = 0; i < maxSteps && !task.done(); ++i) {
            // qWait runs the event loop, so signals from processes and sockets arrive before
            // virtual time moves on. Advancing the clock in one large jump could let a timeout
            // expire before a real child had a chance to answer.
            QTest::qWait(10);
            clock.advance(milliseconds(50));
        }
        return task.done();
    }
};

// Stands in for the core's SOCKS port.
struct FakeListener {
    QTcpServer server;
    // Takes the very port the engine expects its core on. It returns false if the port is held, so
    // callers check the result before they draw conclusions from the engine.
    bool listen() { return server.listen(QHostAddress::LocalHost, XrayDesktopEngine::socksPort); }
};
} // namespace

// Runs the engine against scripted cores, strangers on its ports and a real server. Most tests
// follow one path: a FakeCore sets the program to run, a Rig builds the engine, a PendingTask
// holds the running connect, and drive() moves events and virtual time until it ends. The outcome
// is then read from four places: the result, the status signals, the calls the proxy recorded, and
// what is left of the process and its folder. The ports and the lumora_xray_ folders are shared by
// the whole machine, so two runs at once would disturb each other.
class TestXrayDesktopEngine : public QObject {
    Q_OBJECT
private slots:
    void connectsDisconnectsAndCleansUp()
    {
        FakeCore core;
        Rig r;
        // Both spies are attached before connect(), so no signal sent during the call itself is
        // missed.
        QSignalSpy statuses(&r.engine, &TunnelEngine::statusChanged);
        QSignalSpy samples(&r.engine, &TunnelEngine::statsSampled);
        PendingTask<Result<void>> connecting(r.engine.connect(loopbackConfig()));
        QVERIFY(r.drive(connecting));
        QVERIFY2(connecting.result().isSuccess(), test::failureText(connecting.result()).constData());
        QCOMPARE(r.proxy.calls, QStringList{"enable"});
        QCOMPARE(r.proxy.recoveries, 1); // before the first connect

        // The document the core got: indented by two spaces, in a private "lumora_xray_" folder.
        const QString dir = r.engine.configDir();
        // The folder's name is what the leftover checks in the other tests search for, and what
        // recoveryEndsACoreLeftBehind imitates.
        QVERIFY(QFileInfo(dir).fileName().startsWith("lumora_xray_"));
        // The document carries the user id, so neither the group nor other users may read the
        // folder.
        QVERIFY(!(QFileInfo(dir).permissions() & (QFile::ReadOther | QFile::ReadGroup)));
        QTRY_VERIFY(core.pid() != 0); // the core writes its pid after its copy of the document
        QFile seen(core.dir.filePath("seen.json"));
        QVERIFY(seen.open(QIODevice::ReadOnly));
        QVERIFY(seen.readAll().startsWith("{\n  \"log\": {\n    \"loglevel\": \"warning\"\n  },"));
        const qint64 pid = core.pid();
        QVERIFY(alive(pid));

        // Statistics every 2 s from the core's own query, numbers or numeric strings.
        r.clock.advance(milliseconds(2000));
        // The query is a real child process, so its sample arrives through the event loop some
        // time after the clock has moved; a plain comparison here would come too early.
        QTRY_COMPARE(samples.size(), 1);
        const auto sample = samples.first().at(0).value<ByteStats>();
        // In and out are seen from the user: the downlink of the SOCKS inbound, 3400, is what came
        // in, and the uplink, 1200, is what went out.
        QCOMPARE(sample.bytesIn, 3400);
        QCOMPARE(sample.bytesOut, 1200);

        // The proxy goes off while the core still runs, then the core and the file go.
        bool coreAliveAtDisable = false;
        // The hook looks at the core at the moment the proxy is switched off. With the opposite
        // order, programs would for a while be sent to a port where nothing listens.
        r.proxy.onDisable = [&] { coreAliveAtDisable = alive(pid); };
        PendingTask<bool> stopping(disconnected(&r.engine));
        QVERIFY(r.drive(stopping));
        QVERIFY(coreAliveAtDisable);
        QCOMPARE(r.proxy.calls, (QStringList{"enable", "disable"}));
        QTRY_VERIFY(!alive(pid));
        QVERIFY(!QFileInfo::exists(dir));
        // Compares the whole sequence, so a repeated or an extra status fails the test as well as
        // a missing one.
        QCOMPARE(statusesOf(statuses), names({TunnelStatus::connecting, TunnelStatus::connected,
                                              TunnelStatus::disconnecting, TunnelStatus::disconnected}));
    }

    // While connected, the engine tells whether traffic crosses: the downlink its statistics
    // counted, and a round trip through the core that the server answers, or not once it stops.
    void trafficAcrossTheCoreWhileConnected()
    {
        // The fake core, its answer switched by a file read at each request.
        QTemporaryDir here;
        const QString modeFile = here.filePath("mode");
        // The file is closed when the lambda returns, so the new mode is on disk before the next
        // request reads it.
        const auto setMode = [&](const QByteArray& mode) {
            QFile f(modeFile);
            return f.open(QIODevice::WriteOnly) && f.write(mode) == mode.size();
        };
        QVERIFY(setMode("answer"));
        QByteArray switching = listenScript;
        // The inserted line reads the mode again for each request, and the first argument becomes
        // the path of the mode file instead of the mode itself.
        switching.replace("    try:\n", "    mode = open(sys.argv[1]).read().strip()\n    try:\n");
        // replace() changes nothing when its pattern is absent. Without this check, a reworded
        // listener script would go on unswitched and the later failure would point at the engine.
        QVERIFY(switching.contains("open(sys.argv[1])"));
        QFile script(here.filePath("switching.py"));
        QVERIFY(script.open(QIODevice::WriteOnly) && script.write(switching) == switching.size());
        script.close();
        FakeCore core("exit 0", QString(R"(exec /usr/bin/python3 "%1" "%2")").arg(script.fileName(), modeFile));
        Rig r;
        QVERIFY(r.engine.showsTraffic());
        PendingTask<Result<void>> connecting(r.engine.connect(loopbackConfig()));
        QVERIFY(r.drive(connecting));
        QVERIFY2(connecting.result().isSuccess(), test::failureText(connecting.result()).constData());
        QSignalSpy samples(&r.engine, &TunnelEngine::statsSampled);
        // readTraffic() reports what the statistics have counted, so one sample has to arrive
        // first.
        r.clock.advance(milliseconds(2000));
        QTRY_COMPARE(samples.size(), 1);
        PendingTask<std::optional<TrafficReading>> reading(r.engine.readTraffic());
        QVERIFY(r.drive(reading));
        QVERIFY(reading.result().has_value());
        QCOMPARE(reading.result()->received, 3400);

        PendingTask<bool> answered(r.engine.probeTraffic());
        QVERIFY(r.drive(answered));
        QVERIFY(answered.result());
        QVERIFY(setMode("close"));
        // The core and the connection are the same as for the probe before; just the answer has
        // changed. A false here therefore comes from the round trip and not from a dead process.
        PendingTask<bool> unanswered(r.engine.probeTraffic());
        QVERIFY(r.drive(unanswered));
        QVERIFY(!unanswered.result());

        PendingTask<bool> stopping(disconnected(&r.engine));
        QVERIFY(r.drive(stopping));
        // With no core left, the probe still has to finish, and with false, instead of waiting for
        // an answer.
        PendingTask<bool> afterwards(r.engine.probeTraffic());
        QVERIFY(r.drive(afterwards));
        QVERIFY(!afterwards.result());
    }

    void failuresBeforeTheCoreRuns_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<bool>("withXray");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The check would pass here, so the failure can come from the missing settings alone.
        QTest::newRow("no xray settings") << "exit 0" << false << "XRAY_CONFIG_MISSING"
                                          << "Este transporte requiere configuración Xray (VLESS).";
        // What the check printed becomes the message the user sees; the next row covers a check
        // that prints nothing, where a general text takes its place.
        QTest::newRow("check rejects") << "echo 'failed to parse json config'; exit 23" << true << "XRAY_CONFIG_INVALID"
                                       << "failed to parse json config";
        QTest::newRow("check rejects silently") << "exit 1" << true << "XRAY_CONFIG_INVALID" << "Config Xray inválido.";
    }
    void failuresBeforeTheCoreRuns()
    {
        QFETCH(QString, check);
        QFETCH(bool, withXray);
        QFETCH(QString, code);
        QFETCH(QString, message);
        FakeCore core(check);
        Rig r;
        QSignalSpy statuses(&r.engine, &TunnelEngine::statusChanged);
        TunnelConfig config = loopbackConfig();
        // Emptying the optional is how a configuration without Xray settings reaches the engine.
        if (!withXray)
            config.xray.reset();
        PendingTask<Result<void>> connecting(r.engine.connect(config));
        QVERIFY(r.drive(connecting));
        QCOMPARE(connecting.result().error().code, code);
        QCOMPARE(connecting.result().error().message, message);
        QCOMPARE(statusesOf(statuses).last(), tunnelStatusName(TunnelStatus::failed));
        // The run branch of the script writes the pid file, so 0 shows that the engine stopped at
        // or before the check.
        QCOMPARE(core.pid(), 0); // never started
        QVERIFY(r.proxy.calls.isEmpty());
    }

    void checkUnknownToTheBuildPasses()
    {
        // The exit status is not 0, just as for a rejected document, so the status alone cannot
        // decide. What differs is the complaint about the flag itself, which says nothing against
        // the document.
        FakeCore core("echo 'flag provided but not defined: -test' >&2; exit 2");
        Rig r;
        PendingTask<Result<void>> connecting(r.engine.connect(loopbackConfig()));
        QVERIFY(r.drive(connecting));
        QVERIFY(connecting.result().isSuccess());
        QTRY_VERIFY(alive(core.pid()));
    }

    void coreThatNeverListensOrEndsAtOnceFailsToStart_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<bool>("otherProgramListens");
        QTest::newRow("never listens") << "exec sleep 30" << false;
        // Here a stranger opens the port after the core has ended. An engine that looked just for
        // an open port would report success.
        QTest::newRow("exits at once") << "exit 0" << true;
    }
    void coreThatNeverListensOrEndsAtOnceFailsToStart()
    {
        QFETCH(QString, run);
        QFETCH(bool, otherProgramListens);
        FakeCore core("exit 0", run);
        FakeListener port;
        Rig r;
        PendingTask<Result<void>> connecting(r.engine.connect(loopbackConfig()));
        // The wait keeps the stranger from coming too early: a port taken before the start is a
        // different failure, tested in portTakenBeforeTheStart. Virtual time stands still during
        // this wait, so the engine's own timeout cannot run out meanwhile.
        if (otherProgramListens) {
            // Another program takes the port once the core has ended.
            QTRY_VERIFY(core.pid() != 0 && !alive(core.pid()));
            QVERIFY(port.listen());
        }
        // More steps than usual, because the engine has to use up its whole wait for the port
        // before it gives up.
        QVERIFY(r.drive(connecting, 1000));
        QCOMPARE(connecting.result().error().code, QString("XRAY_START_FAILED"));
        QCOMPARE(connecting.result().error().message, QString("El proxy Xray no llegó a escuchar (revisa el servidor/SNI)."));
        QTRY_VERIFY(!alive(core.pid()));
        QCOMPARE(r.engine.configDir(), QString());
        // Looks at the whole temporary folder and not just at this attempt, so a folder left by
        // another run fails the check too.
        QVERIFY(QDir(QDir::tempPath()).entryList({"lumora_xray_*"}, QDir::Dirs).isEmpty());
        QVERIFY(r.proxy.calls.isEmpty());
    }

    // The core listens, but nothing comes back through it: the attempt fails with the reason
    // and nothing is left; the desktop is never pointed at it.
    void coreThatCarriesNothingFailsWithTheReason()
    {
        // The check passes and the port opens, so the failure has to come from the test request
        // through the core.
        FakeCore core("exit 0", closes);
        Rig r;
        QSignalSpy statuses(&r.engine, &TunnelEngine::statusChanged);
        PendingTask<Result<void>> connecting(r.engine.connect(loopbackConfig()));
        QVERIFY(r.drive(connecting, 1000));
        QCOMPARE(connecting.result().error().code, QString("XRAY_TUNNEL_FAILED"));
        QCOMPARE(connecting.result().error().message,
                 QString("No se pudo llegar al servidor VLESS (revisa la dirección y el puerto)."));
        // A status of connected, however short, would tell the user that traffic is protected
        // before anything had crossed.
        QVERIFY(!statusesOf(statuses).contains(tunnelStatusName(TunnelStatus::connected)));
        QCOMPARE(statusesOf(statuses).last(), tunnelStatusName(TunnelStatus::failed));
        QTRY_VERIFY(!alive(core.pid()));
        QVERIFY(r.proxy.calls.isEmpty());
        QVERIFY(QDir(QDir::tempPath()).entryList({"lumora_xray_*"}, QDir::Dirs).isEmpty());
    }

    // Neither desktop tool could set the proxy: no program would go through the core.
    void noDesktopProxyFailsInsteadOfConnecting()
    {
        FakeCore core;
        Rig r;
        // The core itself works in this test; just the last step, pointing the desktop at it, is
        // refused. The engine then has to undo the steps that had succeeded.
        r.proxy.enableResult = false;
        QSignalSpy statuses(&r.engine, &TunnelEngine::statusChanged);
        PendingTask<Result<void>> connecting(r.engine.connect(loopbackConfig()));
        QVERIFY(r.drive(connecting));
        QCOMPARE(connecting.result().error().code, QString("XRAY_PROXY_UNAVAILABLE"));
        QVERIFY(!statusesOf(statuses).contains(tunnelStatusName(TunnelStatus::connected)));
        QTRY_VERIFY(!alive(core.pid()));
        QVERIFY(QDir(QDir::tempPath()).entryList({"lumora_xray_*"}, QDir::Dirs).isEmpty());
    }

    void abandonedConnectLeavesNothingBehind()
    {
        FakeCore core("exit 0", "exec sleep 30");
        Rig r;
        PendingTask<Result<void>> connecting(r.engine.connect(loopbackConfig()));
        QTRY_VERIFY(core.pid() != 0); // the core runs; nothing listens yet
        const qint64 pid = core.pid();
        // Disconnects while the connect is still waiting for the port, so two operations of the
        // engine overlap.
        PendingTask<bool> stopping(disconnected(&r.engine));
        QVERIFY(r.drive(stopping));
        // The port comes up late; the abandoned connect must not go on to set the proxy.
        FakeListener port;
        QVERIFY(port.listen());
        // The abandoned connect must still come to an end, as a failure; a caller waiting for it
        // would otherwise hang.
        QVERIFY(r.drive(connecting));
        QVERIFY(connecting.result().isFailure());
        // Checked without a retry: by now the core must have ended and been collected.
        QVERIFY(!alive(pid));
        QVERIFY(r.proxy.calls.isEmpty());
        QVERIFY(QDir(QDir::tempPath()).entryList({"lumora_xray_*"}, QDir::Dirs).isEmpty());
        // The user asked for the stop, so the late failure of the connect must not turn the final
        // status into failed.
        QCOMPARE(tunnelStatusName(r.engine.status()), tunnelStatusName(TunnelStatus::disconnected));
    }

    void secondConnectReplacesTheRunningCore()
    {
        FakeCore core;
        Rig r;
        PendingTask<Result<void>> first(r.engine.connect(loopbackConfig()));
        QVERIFY(r.drive(first));
        QTRY_VERIFY(core.pid() != 0);
        const qint64 firstPid = core.pid();
        // Both cores write the same pid file. Removing it makes sure that a pid read later belongs
        // to the second core and not to the first.
        QFile::remove(core.dir.filePath("pid"));
        PendingTask<Result<void>> second(r.engine.connect(loopbackConfig()));
        QVERIFY(r.drive(second));
        QVERIFY(second.result().isSuccess());
        // No retry here: the first core has to be gone before the second connect reports success,
        // since both need the same ports.
        QVERIFY(!alive(firstPid));
        QTRY_VERIFY(alive(core.pid()));
        // The proxy is switched off between the two cores, so the desktop does not point at a
        // closed port during the change.
        QCOMPARE(r.proxy.calls, (QStringList{"enable", "disable", "enable"}));
        QCOMPARE(QDir(QDir::tempPath()).entryList({"lumora_xray_*"}, QDir::Dirs).size(), 1);
    }

    void coreDyingWhileConnectedFailsAndRestoresTheProxy()
    {
        FakeCore core;
        Rig r;
        QSignalSpy statuses(&r.engine, &TunnelEngine::statusChanged);
        PendingTask<Result<void>> connecting(r.engine.connect(loopbackConfig()));
        QVERIFY(r.drive(connecting));
        QTRY_VERIFY(core.pid() > 0);
        ::kill(pid_t(core.pid()), SIGKILL);
        // No task ends when a core dies, so the loop of drive() is repeated here with the status
        // as its condition: at most about 3 s real and 15 s virtual.
        for (int i = 0; i < 300 && r.engine.status() != TunnelStatus::failed; ++i) {
            QTest::qWait(10);
            r.clock.advance(milliseconds(50));
        }
        QCOMPARE(tunnelStatusName(r.engine.status()), tunnelStatusName(TunnelStatus::failed));
        QCOMPARE(r.proxy.calls, (QStringList{"enable", "disable"}));
        // The call list shows that disable was called; this checks the state it left, with no
        // proxy set for a core that is gone.
        QVERIFY(!r.proxy.applied);
        QVERIFY(QDir(QDir::tempPath()).entryList({"lumora_xray_*"}, QDir::Dirs).isEmpty());
    }

    // Another program already holds one of the local ports: our core would die on bind while
    // the stranger answers, so the attempt fails before the core runs, naming the port.
    void portTakenBeforeTheStart_data()
    {
        QTest::addColumn<int>("port");
        QTest::newRow("socks") << int(XrayDesktopEngine::socksPort);
        QTest::newRow("http") << XrayDesktopEngine::httpPort;
        QTest::newRow("api") << XrayDesktopEngine::apiPort;
    }
    void portTakenBeforeTheStart()
    {
        QFETCH(int, port);
        FakeCore core;
        QTcpServer stranger;
        // Bound before connect(), on the port of the row. FakeListener would not do, as it knows
        // just the SOCKS port.
        QVERIFY(stranger.listen(QHostAddress::LocalHost, quint16(port)));
        Rig r;
        PendingTask<Result<void>> connecting(r.engine.connect(loopbackConfig()));
        QVERIFY(r.drive(connecting));
        QCOMPARE(connecting.result().error().code, QString("XRAY_START_FAILED"));
        QVERIFY2(connecting.result().error().message.contains(QString("127.0.0.1:%1").arg(port)),
                 qPrintable(connecting.result().error().message));
        QCOMPARE(core.pid(), 0); // never started
        QVERIFY(r.proxy.calls.isEmpty());
        QCOMPARE(tunnelStatusName(r.engine.status()), tunnelStatusName(TunnelStatus::failed));
        QVERIFY(QDir(QDir::tempPath()).entryList({"lumora_xray_*"}, QDir::Dirs).isEmpty());
    }

    // The port opens, but the listener is not our core: the proxy is never pointed at it.
    void listenerThatIsNotOurCoreFails()
    {
        // Unlike the row that exits at once, this core stays alive while the stranger listens. A
        // living child and an open port together are thus still no proof that the port belongs to
        // the child.
        FakeCore core("exit 0", "exec sleep 30");
        Rig r;
        PendingTask<Result<void>> connecting(r.engine.connect(loopbackConfig()));
        // Waiting for the pid puts the stranger after the engine's look at the ports, so the start
        // itself is what gets tested.
        QTRY_VERIFY(core.pid() != 0);
        FakeListener port;
        QVERIFY(port.listen());
        QVERIFY(r.drive(connecting));
        QCOMPARE(connecting.result().error().code, QString("XRAY_START_FAILED"));
        QTRY_VERIFY(!alive(core.pid()));
        QVERIFY(r.proxy.calls.isEmpty());
    }

    // A start after a crash ends the core the crashed run left, and only a core whose owner is
    // gone; the system proxy is recovered as well.
    void recoveryEndsACoreLeftBehind_data()
    {
        QTest::addColumn<bool>("ownerGone");
        QTest::newRow("owner crashed") << true;
        QTest::newRow("owner still runs") << false;
    }
    void recoveryEndsACoreLeftBehind()
    {
        QFETCH(bool, ownerGone);
        QTemporaryDir leftover(QDir::tempPath() + "/lumora_xray_XXXXXX");
        // In one row the engine has to delete the folder; in the other it has to leave it, and the
        // test removes it at the end.
        leftover.setAutoRemove(false);
        // A process standing in for the core, its command line naming the folder's document.
        QProcess core;
        // exec -a makes the whole text the process's own name, so its command line begins like
        // that of a real core and names config.json in this folder, while the program is just
        // sleep.
        core.start("bash", {"-c", "exec -a \"xray run -config " + leftover.filePath("config.json") + "\" sleep 60"});
        QVERIFY(core.waitForStarted());
        // Until bash has replaced itself, the command line can read empty: a leftover core has
        // long finished starting.
        const auto commandLine = [&core] {
            QFile file(QStringLiteral("/proc/%1/cmdline").arg(core.processId()));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY(commandLine().startsWith("xray run -config"));
        qint64 owner = 0;
        if (ownerGone) {
            QProcess gone;
            // A process that ends at once supplies a pid that did exist and whose owner is gone.
            gone.start("true");
            QVERIFY(gone.waitForStarted());
            // Read before the wait, because QProcess gives 0 as the id once the process has
            // finished.
            owner = gone.processId();
            QVERIFY(gone.waitForFinished());
        } else {
            // The test program itself plays an owner that is still running.
            owner = QCoreApplication::applicationPid();
        }
        QFile pids(leftover.filePath("core.pid"));
        QVERIFY(pids.open(QIODevice::WriteOnly));
        // The core's pid comes first and its owner's second, separated by a space, as in "4120
        // 3987".
        pids.write(QByteArray::number(core.processId()) + ' ' + QByteArray::number(owner));
        pids.close();

        Rig r;
        // The engine is passed as an argument and not captured: the lambda is a temporary that is
        // gone once the coroutine first suspends, and its captures with it, while the reference
        // parameter is kept in the coroutine's frame.
        PendingTask<bool> recovering([](XrayDesktopEngine& e) -> QCoro::Task<bool> {
            co_await e.recover();
            co_return true;
        }(r.engine));
        QVERIFY(r.drive(recovering));
        // Holds for both rows: the proxy is recovered whether or not a leftover core is ended.
        QCOMPARE(r.proxy.recoveries, 1);
        if (ownerGone) {
            QTRY_COMPARE(core.state(), QProcess::NotRunning);
            QVERIFY(!QFileInfo::exists(leftover.path()));
        } else {
            // Something that must not happen cannot be waited for, so the test leaves 200 ms in
            // which a wrongly ended core would show.
            QTest::qWait(200);
            QCOMPARE(core.state(), QProcess::Running);
            QVERIFY(QFileInfo::exists(leftover.path()));
            core.kill();
            core.waitForFinished();
            QDir(leftover.path()).removeRecursively();
        }
    }

    void statisticsReplies_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("dialect");
        QTest::addColumn<qint64>("down");
        QTest::addColumn<qint64>("up");
        // The dialect travels through the table as an int and is cast back in the test.
        const int xray = int(XrayBinary::Dialect::xray), v2ray = int(XrayBinary::Dialect::v2ray);
        QTest::newRow("string and number") << statsReply.toUtf8() << xray << qint64(3400) << qint64(1200);
        QTest::newRow("no stat member") << QByteArray("{}") << xray << qint64(0) << qint64(0);
        QTest::newRow("not json") << QByteArray("oops") << xray << qint64(0) << qint64(0);
        // An entry without a value, a value that is not a whole number and an entry without a name
        // each add nothing; none of them spoils the reply.
        QTest::newRow("absent and non-numeric values")
            << QByteArray(R"({"stat":[{"name":"a>>>downlink"},{"name":"b>>>uplink","value":"12x"},{"value":5}]})") << xray
            << qint64(0) << qint64(0);
        // The values 1 and 2 belong to different inbounds and add up to 3, one given as a number
        // and the other as a string.
        QTest::newRow("sums every inbound")
            << QByteArray(R"({"stat":[{"name":"x>>>downlink","value":1},{"name":"y>>>downlink","value":"2"}]})") << xray
            << qint64(3) << qint64(0);
        // In the text form, too, a missing value counts as 0: the downlink is 0 from socks-in plus
        // 15 from api-in, and the uplink is 105.
        QTest::newRow("v2ray text")
            << QByteArray("stat: <\n  name: \"inbound>>>socks-in>>>traffic>>>uplink\"\n  value: 105\n>\n"
                          "stat: <\n  name: \"inbound>>>socks-in>>>traffic>>>downlink\"\n>\n"
                          "stat: <\n  name: \"inbound>>>api-in>>>traffic>>>downlink\"\n  value: 15\n>\n")
            << v2ray << qint64(15) << qint64(105);
    }
    void statisticsReplies()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, dialect);
        QFETCH(qint64, down);
        QFETCH(qint64, up);
        // The pair holds the downlink first and the uplink second; swapping them would still
        // compile, as both are numbers.
        const auto [d, u] = XrayDesktopEngine::parseStats(output, XrayBinary::Dialect(dialect));
        QCOMPARE(d, down);
        QCOMPARE(u, up);
    }

    void realV2rayServer_data();
    void realV2rayServer();
};

// Debian's v2ray as both ends: the engine runs it as the client, the test runs a VLESS server
// behind WebSocket and TLS that hands every connection to a local web page. A wrong id, a name
// the certificate does not carry and a server that is not there fail the attempt, each with its
// reason.
void TestXrayDesktopEngine::realV2rayServer_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("sni");
    QTest::addColumn<bool>("serverRuns");
    QTest::addColumn<QString>("failure");
    const QString good = "b831381d-6324-4d53-ad4f-8cda48b30811";
    QTest::newRow("fetches a page") << good << "localhost" << true << QString();
    // TLS succeeds here and the server then refuses the id, so the message speaks of the id and
    // the path and not of the certificate.
    QTest::newRow("wrong id") << "0d4c2a3e-1111-4222-8333-944455556666" << "localhost" << true
                              << "El servidor VLESS no aceptó la conexión (revisa el id de usuario y la ruta).";
    QTest::newRow("name not in the certificate")
        << good << "elsewhere.test" << true << "El servidor VLESS rechazó la conexión TLS (revisa el SNI y el certificado).";
    QTest::newRow("no server") << good << "localhost" << false
                               << "No se pudo llegar al servidor VLESS (revisa la dirección y el puerto).";
}

void TestXrayDesktopEngine::realV2rayServer()
{
    QFETCH(QString, id);
    QFETCH(QString, sni);
    QFETCH(bool, serverRuns);
    QFETCH(QString, failure);
    const QString v2ray = QStandardPaths::findExecutable("v2ray");
    if (v2ray.isEmpty())
        LUMORA_SKIP_MISSING("v2ray is not installed");
    QTemporaryDir dir;
    const auto& cert = test::TestCertificates::localhostServer();
    for (auto [name, pem] : {std::pair{"cert.pem", cert.certificatePem}, std::pair{"key.pem", cert.privateKeyPem}}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pem);
    }
    // The client core trusts the test CA the way Go programs do.
    qputenv("SSL_CERT_FILE", test::TestCertificates::testCaFile().toUtf8());
    // A failed check returns from the function early; the guard removes the variable on that way
    // out as well.
    const auto unsetCa = qScopeGuard([] { qunsetenv("SSL_CERT_FILE"); });

    QTcpServer page;
    QVERIFY(page.listen(QHostAddress::LocalHost));
    QObject::connect(&page, &QTcpServer::newConnection, &page, [&page] {
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left.
        while (QTcpSocket* s = page.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                // The length 14 matches the text "through vless!" exactly; a wrong number would
                // cut the page short or leave the reader waiting.
                s->write("HTTP/1.1 200 OK\r\nContent-Length: 14\r\nConnection: close\r\n\r\nthrough vless!");
                s->disconnectFromHost();
            });
        }
    });
    // Listening without a port number lets the system choose a free one, which is noted and
    // released for the server. In the row without a server, nothing is started on it.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 serverPort = probe.serverPort();
    probe.close();
    // The redirect sends each connection to the local page whatever address the client asked for.
    // The arg() calls fill the lowest place left each time, so their order has to be port,
    // certificate and key, then page.
    const QString serverConfig =
        QString(R"({"log":{"loglevel":"warning"},"inbounds":[{"port":%1,"listen":"127.0.0.1","protocol":"vless",)"
                R"("settings":{"clients":[{"id":"b831381d-6324-4d53-ad4f-8cda48b30811"}],"decryption":"none"},)"
                R"("streamSettings":{"network":"ws","wsSettings":{"path":"/ws"},"security":"tls",)"
                R"("tlsSettings":{"certificates":[{"certificateFile":"%2","keyFile":"%3"}]}}}],)"
                R"("outbounds":[{"protocol":"freedom","settings":{"redirect":"127.0.0.1:%4"}}]})")
            .arg(serverPort)
            .arg(dir.filePath("cert.pem"), dir.filePath("key.pem"))
            .arg(page.serverPort());
    QFile serverFile(dir.filePath("server.json"));
    QVERIFY(serverFile.open(QIODevice::WriteOnly));
    serverFile.write(serverConfig.toUtf8());
    serverFile.close();
    QProcess server;
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    if (serverRuns) {
        server.start(v2ray, {"-config", serverFile.fileName()});
        QVERIFY(server.waitForStarted());
        // The bind fails once the server holds the port, which shows that it is ready without
        // opening a connection to it.
        QTRY_VERIFY(QTcpSocket().bind(QHostAddress::LocalHost, serverPort) == false);
    }
    // Declared after the process, so it runs before the process object is destroyed: a polite stop
    // first, and a kill if 3 s were not enough.
    const auto stopServer = qScopeGuard([&server] {
        server.terminate();
        if (!server.waitForFinished(3000))
            server.kill();
    });

    // Both ends are real programs working in real time, so this test uses the system clock and not
    // the Rig with its virtual one.
    SystemClock clock;
    ProcessRunner runner;
    XrayBinaryResolver resolver(runner);
    test::RecordingSystemProxy proxy;
    XrayDesktopEngine engine(clock, runner, resolver, proxy);
    // The client is the same program as the server, so the engine has to cope with v2ray in place
    // of xray here.
    qputenv("LUMORA_XRAY_BIN", v2ray.toUtf8());
    TunnelConfig config = loopbackConfig(serverPort);
    config.xray->uuid = id;
    config.xray->sni = sni;
    PendingTask<Result<void>> connecting(engine.connect(config));
    QTRY_VERIFY_WITH_TIMEOUT(connecting.done(), 15000);
    qunsetenv("LUMORA_XRAY_BIN");
    if (!failure.isEmpty()) {
        QVERIFY(connecting.result().isFailure());
        QCOMPARE(connecting.result().error().code, QString("XRAY_TUNNEL_FAILED"));
        QCOMPARE(connecting.result().error().message, failure);
        // A server that refuses must not leave the desktop pointed at a tunnel that carries
        // nothing.
        QVERIFY(proxy.calls.isEmpty());
        QCOMPARE(tunnelStatusName(engine.status()), tunnelStatusName(TunnelStatus::failed));
        return;
    }
    QVERIFY2(connecting.result().isSuccess(), test::failureText(connecting.result()).constData());

    QNetworkAccessManager manager;
    // A SOCKS5 proxy in Qt is handed the host name unresolved by default, so no local lookup of
    // the made-up name gets in the way.
    manager.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", XrayDesktopEngine::socksPort));
    // A name only the far side can reach: the server forwards everything to the page.
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl("http://lumora-e2e.test/")));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    // This text comes from the page alone, so the request went through the client core and the
    // server.
    QCOMPARE(reply->readAll(), QByteArray("through vless!"));
    delete reply;

    PendingTask<bool> stopping(disconnected(&engine));
    QTRY_VERIFY_WITH_TIMEOUT(stopping.done(), 10000);
}

LUMORA_TEST_GUILESS_MAIN(TestXrayDesktopEngine)
#include "tst_xray_desktop_engine.moc"
