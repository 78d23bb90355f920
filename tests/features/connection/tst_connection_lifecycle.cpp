// Every way out of a connected client leaves nothing behind: the service container against
// lumora-devbackend, connected over VLESS through a fake core (a real child process that listens
// on the SOCKS port) with the desktop proxy set through a fake gsettings that records its calls.
// Sign-out runs in this process; SIGTERM and SIGKILL hit a copy of this program started as a
// connected client (`--hold-connection DIR`). The ports are fixed: run under
// `flock /tmp/lumora-sys.lock`.
#include "app/exit_signals.h"
#include "connection_stores.h"
#include "core/di/service_container.h"
#include "core/platform/device_identity_manager.h"
#include "core/platform/linux/desktop_system_proxy.h"
#include "dev_backend_process.h"
#include "fake_command.h"
#include "fake_connectivity.h"
#include "fake_socks_core.h"
#include "fake_wireguard_tunnel_plugin.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/connection/domain/connection_manager.h"
#include "core/platform/desktop/tray_status.h"
#include "app/command_line.h"
#include "app/control_commands.h"
#include "in_memory_secure_storage.h"
#include "test_program.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace lumora;

namespace {
// The desktop setting lives in "<schema> <key>" files next to the script.
const QString gsettingsBody = R"(
file="$here/$2 $3"
case "$1" in
  get) if [ -f "$file" ]; then cat "$file"; else
         case "$3" in mode) echo "'auto'" ;; host) echo "'proxy.corp'" ;; port) echo 1080 ;; esac; fi ;;
  set) echo "$4" > "$file" ;;
esac)";

const QStringList restored{"set|org.gnome.system.proxy|mode|'auto'", "set|org.gnome.system.proxy.socks|host|'proxy.corp'",
                           "set|org.gnome.system.proxy.socks|port|1080"};

// The core keeps its document's path in its command line, as the real one does, and listens.
const QString coreScript = R"(#!/bin/bash
dir=$(dirname "$0")
case "$1 $2" in
  'run -test') exit 0 ;;
  'run -config') echo $$ > "$dir/pid"; exec -a "xray run -config $3" /usr/bin/python3 "$dir/listen.py" answer ;;
  'api statsquery') echo '{}' ;;
esac
)";
const QByteArray listenScript = test::fakeSocksCoreScript;

bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

// One client as the program builds it, the WireGuard service unavailable so that negotiation
// lands on VLESS, its stores and proxy backup in `dir`.
struct Client {
    std::shared_ptr<KeyValueStore> stores;
    std::unique_ptr<ServiceContainer> services;

    explicit Client(const QString& dir) : stores(test::connectionStores(dir))
    {
        PlatformServices platform;
        platform.keyValueStore = stores;
        platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
        platform.connectivity = std::make_shared<test::FakeConnectivity>();
        platform.simulateTunnel = false;
        auto wireGuard = std::make_shared<test::FakeWireGuardTunnelPlugin>();
        wireGuard->initializeFailure = "WireGuard necesita privilegios de administrador en este sistema.";
        platform.tunnel.wireGuardPlugin = wireGuard;
        platform.tunnel.processRunner = std::make_shared<ProcessRunner>();
        platform.tunnel.systemProxy =
            std::make_shared<DesktopSystemProxy>(*platform.tunnel.processRunner, backupPath(dir));
        services = std::make_unique<ServiceContainer>(platform);
    }

    static QString backupPath(const QString& dir) { return dir + "/proxy/system_proxy_backup.json"; }

    ConnectionManager& manager() { return services->connectionManagerProvider(); }

    // Signs in and connects; false (with the reason logged) when it does not end connected.
    bool connect()
    {
        AuthNotifier& auth = services->authNotifierProvider();
        if (!QTest::qWaitFor([&] { return auth.currentState().status != AuthStatus::initial; }, 15000))
            return false;
        QCoro::waitFor(auth.login("demo@lumoravpn.com", "demo1234", true));
        if (auth.currentState().status != AuthStatus::authenticated)
            return false;
        const auto identity = QCoro::waitFor(services->deviceIdentityManagerProvider().ensureIdentity("Linux device", "Linux"));
        if (identity.isFailure())
            return false;
        const Result<void> connected =
            QCoro::waitFor(manager().connect(identity.data().deviceId, false, identity.data().publicKey));
        if (connected.isFailure())
            qWarning() << "connect failed:" << connected.error().toString();
        return connected.isSuccess() && manager().currentState().protocol == VpnProtocol::websocket;
    }
};

// Started as `--hold-connection DIR`: connects, says so on its standard output and runs until a
// signal ends it the way the program does.
int holdConnection(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Client client(QString::fromLocal8Bit(argv[2]));
    if (!client.connect())
        return 3;
    ExitSignals exits([&client] { return client.services->shutDown(); });
    fputs("connected\n", stdout);
    fflush(stdout);
    return app.exec();
}
} // namespace

class TestConnectionLifecycle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(_backend.start(), qPrintable(_backend.errorText()));
        qputenv("LUMORA_API_BASE", _backend.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", _backend.caPath().toUtf8());
        QFile core(_coreDir.filePath("xray"));
        QVERIFY(core.open(QIODevice::WriteOnly));
        core.write(coreScript.toUtf8());
        core.close();
        core.setPermissions(core.permissions() | QFile::ExeOwner);
        QFile listener(_coreDir.filePath("listen.py"));
        QVERIFY(listener.open(QIODevice::WriteOnly));
        listener.write(listenScript);
        listener.close();
        qputenv("LUMORA_XRAY_BIN", core.fileName().toUtf8());
    }

    void init()
    {
        _gsettings = std::make_unique<test::FakeCommand>("gsettings", gsettingsBody);
        QFile::remove(_coreDir.filePath("pid"));
    }

    void cleanup()
    {
        if (alive(corePid()))
            ::kill(pid_t(corePid()), SIGKILL);
        _gsettings.reset();
    }

    void signOutTakesTheTunnelDown()
    {
        QTemporaryDir dir;
        Client client(dir.path());
        QVERIFY(client.connect());
        const qint64 core = corePid();
        QVERIFY(alive(core));
        QVERIFY(_gsettings->calls().contains("set|org.gnome.system.proxy|mode|'manual'"));
        QVERIFY(QFile::exists(Client::backupPath(dir.path())));

        QCoro::waitFor(client.services->authNotifierProvider().logout());
        QCOMPARE(client.services->authNotifierProvider().currentState().status, AuthStatus::unauthenticated);
        QCOMPARE(client.manager().currentState(), ConnectionState{});
        QTRY_VERIFY(!alive(core));
        QCOMPARE(_gsettings->calls().mid(_gsettings->calls().size() - 3), restored);
        QVERIFY(!QFile::exists(Client::backupPath(dir.path())));
        QVERIFY(QDir(QDir::tempPath()).entryList({"lumora_xray_*"}, QDir::Dirs).isEmpty());
    }

    // Only the desktop's proxy leads into the core: the state, the tray and `--status` say so.
    void proxyOnlyConnectionSaysSo()
    {
        QTemporaryDir dir;
        Client client(dir.path());
        QVERIFY(client.connect());
        const ConnectionState state = client.manager().currentState();
        QVERIFY(state.proxyOnly);
        QCOMPARE(TrayStatus::of(state).label, QString("Conectado — solo las apps que usan el proxy del sistema"));
        const nlohmann::ordered_json answer = ControlCommands::describe(state);
        QCOMPARE(answer["scope"], "system_proxy_apps");
        QVERIFY2(CommandLine::describe(nlohmann::json::parse(answer.dump()))
                     .startsWith("Connected — only apps that use the system proxy, to "),
                 qPrintable(CommandLine::describe(nlohmann::json::parse(answer.dump()))));
        QCoro::waitFor(client.services->authNotifierProvider().logout());
        QVERIFY(!client.manager().currentState().proxyOnly);
    }

    // No desktop tool can set the proxy: the VLESS attempt fails and the state is never
    // "connected".
    void noDesktopProxyNeverSaysConnected()
    {
        _gsettings.reset(); // puts PATH back before the next fake goes on it
        _gsettings = std::make_unique<test::FakeCommand>("gsettings", "exit 1");
        QTemporaryDir dir;
        Client client(dir.path());
        QList<TunnelStatus> seen;
        QObject::connect(&client.manager(), &ConnectionManager::stateChanged, &client.manager(),
                         [&seen](const ConnectionState& s) { seen << s.status; });
        QVERIFY(!client.connect());
        QVERIFY(!seen.contains(TunnelStatus::connected));
        QCOMPARE(client.manager().currentState().status, TunnelStatus::failed);
        QTRY_VERIFY(!alive(corePid()));
    }

    // SIGTERM, SIGINT and SIGHUP end a connected client the way "Salir" does.
    void terminationSignalTakesTheTunnelDown_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void terminationSignalTakesTheTunnelDown()
    {
        QFETCH(int, signalNumber);
        QTemporaryDir dir;
        QProcess client;
        QVERIFY(startConnectedClient(client, dir.path()));
        const qint64 core = corePid();
        QVERIFY(alive(core));

        ::kill(pid_t(client.processId()), signalNumber);
        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QVERIFY(!alive(core));
        QCOMPARE(_gsettings->calls().mid(_gsettings->calls().size() - 3), restored);
        QVERIFY(!QFile::exists(Client::backupPath(dir.path())));
        QVERIFY(QDir(QDir::tempPath()).entryList({"lumora_xray_*"}, QDir::Dirs).isEmpty());
    }

    // A client killed outright leaves its core and the proxy setting; the next start ends the
    // core and puts the user's setting back.
    void startAfterACrashRecovers()
    {
        QTemporaryDir dir;
        QProcess crashed;
        QVERIFY(startConnectedClient(crashed, dir.path()));
        const qint64 core = corePid();
        ::kill(pid_t(crashed.processId()), SIGKILL);
        QVERIFY(crashed.waitForFinished(10000));
        QVERIFY(alive(core)); // nothing could undo it
        QVERIFY(QFile::exists(Client::backupPath(dir.path())));
        const qsizetype callsBefore = _gsettings->calls().size();

        Client next(dir.path());
        QCoro::waitFor(next.services->recoverTunnelLeftovers());
        QTRY_VERIFY(!alive(core));
        QCOMPARE(_gsettings->calls().mid(callsBefore), restored);
        QVERIFY(!QFile::exists(Client::backupPath(dir.path())));
        QVERIFY(QDir(QDir::tempPath()).entryList({"lumora_xray_*"}, QDir::Dirs).isEmpty());
    }

private:
    qint64 corePid() const
    {
        QFile f(_coreDir.filePath("pid"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }

    bool startConnectedClient(QProcess& client, const QString& dir)
    {
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Through the link it was started by: the link names the test program to run.
        client.start(QCoreApplication::arguments().constFirst(), {"--hold-connection", dir});
        if (!client.waitForStarted(10000))
            return false;
        for (int second = 0; second < 60 && client.state() == QProcess::Running && !client.canReadLine(); ++second)
            client.waitForReadyRead(1000);
        return client.readLine().trimmed() == "connected";
    }

    test::DevBackendProcess _backend;
    QTemporaryDir _coreDir;
    std::unique_ptr<test::FakeCommand> _gsettings;
};

static int runConnectionLifecycleTests(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--hold-connection") == 0)
        return holdConnection(argc, argv);
    QCoreApplication app(argc, argv);
    TestConnectionLifecycle test;
    return QTest::qExec(&test, argc, argv);
}
LUMORA_TEST_ENTRY(runConnectionLifecycleTests)

#include "tst_connection_lifecycle.moc"
