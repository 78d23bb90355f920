// The command line against the real program: lumoravpn started as a child process with the
// simulated tunnel, over lumora-devbackend, signed in through the same Secret Service the program
// reads (a private D-Bus session with gnome-keyring); every verb is a separate run of lumoravpn
// whose exit status and output are checked.
#include "app/command_line.h"
#include "core/di/service_container.h"
#include "core/platform/keychain_secure_storage.h"
#include "dev_backend_process.h"
#include "features/auth/presentation/auth_notifier.h"
#include "keyring_session.h"
#include "test_program.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace lumora;

namespace {
// The result of one finished lumoravpn call. exitCode stays -1 when the child timed out or
// crashed, so a check for exit 0 cannot pass by accident.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
    // Output that is no JSON object gives an empty object, and a lookup in that gives the default
    // of the conversion used: "" from toString(), true from toBool(true).
    QJsonObject json() const { return QJsonDocument::fromJson(out.trimmed().toUtf8()).object(); }
};

// A home of its own: nothing of the user's, no running program of theirs.
struct Home {
    // The folder is deleted with the Home, so declare a Home before the QProcess objects that use
    // it: they are then destroyed first, and QProcess kills a child that still runs.
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    // Starts from the environment of the test itself, so the session bus address still reaches the
    // child and only the folders change. With XDG_DATA_HOME and XDG_CONFIG_HOME removed, their
    // defaults apply, which lie under the new HOME.
    Home()
    {
        QDir(dir.path()).mkpath("runtime");
        // The XDG rules ask for a runtime folder that only its owner can enter, and Qt looks at
        // its permissions.
        QFile::setPermissions(dir.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("HOME", dir.path());
        env.insert("XDG_RUNTIME_DIR", dir.path() + "/runtime");
        env.insert("XDG_STATE_HOME", dir.path() + "/state");
        env.remove("XDG_DATA_HOME");
        env.remove("XDG_CONFIG_HOME");
        // A value left in the developer's shell must not reach the child; the tests ask for the
        // simulation with --simulate-tunnel.
        env.remove("LUMORA_SIMULATE_TUNNEL");
    }

    // Blocks until the child ends. After `limitMs` the child is killed and given 5 seconds to go;
    // the caller then gets exit -1 and "did not end", without the output. A binary that cannot be
    // started ends up there too.
    Run lumoravpn(const QStringList& arguments, int limitMs = 200000) const
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(LUMORA_HOST_BINARY, arguments);
        Run run;
        if (!process.waitForFinished(limitMs)) {
            process.kill();
            process.waitForFinished(5000);
            run.err = "did not end";
            return run;
        }
        // After a crash exitCode() means nothing, so only a normal exit passes its status on.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Asks until the program answers (it has started) or `limitMs` passes.
    bool answers(int limitMs = 30000) const
    {
        // Each probe is a whole run of lumoravpn with 10 seconds of its own, so one begun just
        // before the deadline can make the wait longer than `limitMs`.
        return QTest::qWaitFor([&] { return lumoravpn({"--status"}, 10000).exitCode == 0; }, limitMs);
    }

    // The process listening on the program's socket, found through the socket's peer credentials.
    pid_t programPid() const
    {
        // Needed for a program that "--connect" launched itself, for which the test holds no
        // QProcess. Returns 0 when no socket accepts; check for that before kill(), where pid 0
        // means the caller's whole process group.
        QDir runtime(env.value("XDG_RUNTIME_DIR"));
        // QDir::System is what makes the listing include sockets; QDir::Files alone would leave
        // them out.
        for (const QString& name : runtime.entryList({"lumoravpn-links-*"}, QDir::System)) {
            QLocalSocket socket;
            socket.connectToServer(runtime.filePath(name));
            // A socket file that nobody listens on refuses the connection, so the next name is
            // tried.
            if (!socket.waitForConnected(2000))
                continue;
            struct ucred credentials {};
            socklen_t size = sizeof credentials;
            // On the connecting side SO_PEERCRED names the process that called listen(), which is
            // the program and not this test.
            if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
                return credentials.pid;
        }
        return 0;
    }
};

// Output and error text go in through one arg() call, so a "%3" inside the program's output is
// left as it is and not replaced by the error text.
QString failure(const Run& run) { return QString("exit %1\nout: %2\nerr: %3").arg(run.exitCode).arg(run.out, run.err); }
} // namespace

// parse and describesTheState call CommandLine inside this process; the other tests start the real
// binary, each in a new Home. Methods ending in _data supply the rows for the test of the same
// name.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    // The rows leave out the program's name. A usage error does not clear the verb: two verbs
    // report the last one, and "--quit now" still reports "quit", so a verb alone does not make a
    // request valid.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("json");
        QTest::addColumn<bool>("wrongUsage");
        QTest::newRow("plain start") << QStringList{} << "" << false << false;
        QTest::newRow("link and options pass through") << QStringList{"--simulate-tunnel", "lumoravpn://redeem/X"} << "" << false << false;
        QTest::newRow("status") << QStringList{"--status"} << "status" << false << false;
        QTest::newRow("status for scripts") << QStringList{"--json", "--status"} << "status" << true << false;
        QTest::newRow("connect with the simulated tunnel") << QStringList{"--connect", "--simulate-tunnel"} << "connect" << false << false;
        QTest::newRow("two verbs") << QStringList{"--connect", "--disconnect"} << "disconnect" << false << true;
        QTest::newRow("verb with a stray argument") << QStringList{"--quit", "now"} << "quit" << false << true;
        QTest::newRow("json without a verb") << QStringList{"--json"} << "" << true << true;
        // One dash passes without an error and gives no verb, while an unknown word with two
        // dashes, such as "--bogus", is refused.
        QTest::newRow("single dash is no verb") << QStringList{"-status"} << "" << false << false;
        QTest::newRow("hidden start") << QStringList{"--hidden"} << "" << false << false;
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "" << false << true;
        QTest::newRow("unknown option beside a link") << QStringList{"lumoravpn://redeem/X", "--verbose"} << "" << false << true;
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, verb);
        QFETCH(bool, json);
        QFETCH(bool, wrongUsage);
        // parse() expects the list as a program receives it, with the program's name first.
        const CommandLine::Request request = CommandLine::parse(QStringList{"lumoravpn"} + arguments);
        QCOMPARE(request.verb, verb);
        QCOMPARE(request.json, json);
        QCOMPARE(!request.usageError.isEmpty(), wrongUsage);
    }

    void helpListsEveryVerb()
    {
        Home home;
        const Run run = home.lumoravpn({"--help"});
        QCOMPARE(run.exitCode, 0);
        for (const char* verb : {"--status", "--json", "--connect", "--disconnect", "--show", "--quit"})
            QVERIFY2(run.out.contains(verb), qPrintable(run.out));
        // Nothing runs in this Home, so the usage status shows that the arguments are judged
        // before a running program is looked for.
        const Run wrong = home.lumoravpn({"--status", "--connect"});
        QCOMPARE(wrong.exitCode, int(CommandLine::usage));
        QVERIFY(wrong.err.contains("--help"));
        // An unknown option is a usage error, not a start of the window (which needs a display).
        const Run unknown = home.lumoravpn({"--bogus"});
        QCOMPARE(unknown.exitCode, int(CommandLine::usage));
        QVERIFY2(unknown.err.contains("--bogus"), qPrintable(failure(unknown)));
    }

    // The line `--status` prints for each state the program answers with.
    void describesTheState_data()
    {
        // The answers hold only some fields, and the line follows them: without "protocol" and
        // "since" it stops after the server, "degraded" leaves the server out, and "signed_in":
        // false adds the note in brackets.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("line");
        QTest::newRow("no signal") << QByteArray(R"({"status":"degraded","server":"Madrid 1","signed_in":true})")
                                   << QString::fromUtf8("No signal — retrying…");
        QTest::newRow("connected") << QByteArray(R"({"status":"connected","server":"Madrid 1","signed_in":true})")
                                   << "Connected to Madrid 1";
        QTest::newRow("failed") << QByteArray(R"({"status":"failed","signed_in":false})")
                                << "Connection failed (not signed in)";
    }
    void describesTheState()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, line);
        QCOMPARE(CommandLine::describe(nlohmann::json::parse(answer.toStdString())), line);
    }

    // These verbs must report that nothing runs and not start the program, as "--connect" does.
    void verbsWithoutARunningProgram_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("status") << QStringList{"--status"};
        QTest::newRow("status for scripts") << QStringList{"--status", "--json"};
        QTest::newRow("disconnect") << QStringList{"--disconnect"};
        QTest::newRow("quit") << QStringList{"--quit"};
    }
    void verbsWithoutARunningProgram()
    {
        QFETCH(QStringList, arguments);
        Home home;
        const Run run = home.lumoravpn(arguments);
        QCOMPARE(run.exitCode, int(CommandLine::notRunning));
        QVERIFY2(run.err.contains("not running"), qPrintable(failure(run)));
        // A script that asked for JSON gets an object even on failure; otherwise the message goes
        // to the error output alone and standard output stays empty.
        if (arguments.contains("--json"))
            QCOMPARE(run.json()["result"].toString(), "not_running");
        else
            QVERIFY(run.out.isEmpty());
    }

    // One long test because each stage needs the one before: refused without a session, signed in,
    // launched by "--connect", backend lost, and last the logs that all of these runs wrote.
    void everyVerbAgainstARunningProgram()
    {
        // signIn() writes tokens to whichever Secret Service the session bus offers, so this must
        // not run against the user's own keyring.
        if (!test::insideKeyringSession())
            LUMORA_SKIP_MISSING("needs dbus-run-session and gnome-keyring-daemon for the program's secure store");
        test::DevBackendProcess backend;
        QVERIFY2(backend.start(), qPrintable(backend.errorText()));
        Home home;
        home.env.insert("LUMORA_API_BASE", backend.baseUrl().toString());
        home.env.insert("LUMORA_API_CA", backend.caPath());

        // Nobody signed in yet: the program answers, but will not connect.
        QProcess first;
        first.setProcessEnvironment(home.env);
        first.start(LUMORA_HOST_BINARY, {"--simulate-tunnel"});
        QVERIFY(first.waitForStarted(10000));
        QVERIFY2(home.answers(), qPrintable(first.readAllStandardError()));
        // The default is true, so a missing field or unreadable output fails here; only an
        // explicit false passes.
        QCOMPARE(home.lumoravpn({"--status", "--json"}).json()["signed_in"].toBool(true), false);
        const Run refused = home.lumoravpn({"--connect"});
        QCOMPARE(refused.exitCode, int(CommandLine::notSignedIn));
        QVERIFY2(refused.err.contains("sign in"), qPrintable(failure(refused)));
        const Run quit = home.lumoravpn({"--quit"});
        QCOMPARE(quit.exitCode, 0);
        // Exit 0 above belongs to the short "--quit" run. The program itself must be gone before
        // the next one starts in the same Home.
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitCode(), 0);

        // Signed in through the same Secret Service, as the window would have done.
        QVERIFY(signIn(backend));

        QProcess program;
        program.setProcessEnvironment(home.env);
        program.start(LUMORA_HOST_BINARY, {"--simulate-tunnel"});
        QVERIFY(program.waitForStarted(10000));
        QVERIFY(home.answers());
        QCOMPARE(home.lumoravpn({"--status", "--json"}).json()["signed_in"].toBool(), true);

        const Run connected = home.lumoravpn({"--connect"});
        QCOMPARE(connected.exitCode, 0);
        // The simulated tunnel fails one attempt in twenty on purpose; a fallback transport is a connection too.
        static const QRegularExpression connectedLine(
            "^Connected to Madrid 1 over (WireGuard|AmneziaWG|VLESS over WebSocket) since \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\n$");
        // The captured transport name is compared with the JSON answer below.
        const QRegularExpressionMatch connectedMatch = connectedLine.match(connected.out);
        QVERIFY2(connectedMatch.hasMatch(), qPrintable(failure(connected)));

        const Run status = home.lumoravpn({"--status", "--json"});
        QCOMPARE(status.exitCode, 0);
        const QJsonObject state = status.json();
        QCOMPARE(state["result"].toString(), "ok");
        QCOMPARE(state["status"].toString(), "connected");
        // The line shows a display name and the JSON a key: "VLESS over WebSocket" must come with
        // "websocket".
        const QMap<QString, QString> protocolKey{
            {"WireGuard", "wireguard"}, {"AmneziaWG", "amneziaWg"}, {"VLESS over WebSocket", "websocket"}};
        QCOMPARE(state["protocol"].toString(), protocolKey.value(connectedMatch.captured(1)));
        QCOMPARE(state["server"].toString(), "Madrid 1");
        QVERIFY(QDateTime::fromString(state["since"].toString(), Qt::ISODate).isValid());
        // The simulated tunnel counts its traffic once a second.
        QJsonObject counted;
        QVERIFY(QTest::qWaitFor([&] {
            // Kept outside the lambda so that the checks below read the same answer that ended the
            // wait.
            counted = home.lumoravpn({"--status", "--json"}).json();
            return counted["bytes"].isObject();
        }, 15000));
        // A missing or non-numeric count becomes -1 and fails; zero bytes is a valid count.
        QVERIFY(counted["bytes"].toObject()["received"].toDouble(-1) >= 0);
        QVERIFY(counted["bytes"].toObject()["sent"].toDouble(-1) >= 0);
        const Run line = home.lumoravpn({"--status"});
        QCOMPARE(line.exitCode, 0);
        QVERIFY2(line.out.startsWith("Connected to Madrid 1"), qPrintable(failure(line)));

        QCOMPARE(home.lumoravpn({"--show"}).exitCode, 0);
        const Run disconnected = home.lumoravpn({"--disconnect"});
        QCOMPARE(disconnected.exitCode, 0);
        QCOMPARE(home.lumoravpn({"--status", "--json"}).json()["status"].toString(), "disconnected");
        QCOMPARE(home.lumoravpn({"--quit"}).exitCode, 0);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);

        // Nothing running: "--connect" starts the program in the tray and connects.
        const Run launched = home.lumoravpn({"--connect", "--simulate-tunnel"});
        // The launched program outlives the "--connect" run, so its pid has to come from the
        // socket.
        const pid_t started = home.programPid();
        // Set before the first check, because a failing QCOMPARE returns at once and no QProcess
        // here would end this program.
        const auto cleanUp = qScopeGuard([started] {
            if (started > 0)
                ::kill(started, SIGKILL);
        });
        QCOMPARE(launched.exitCode, 0);
        QVERIFY2(launched.out.startsWith("Connected to Madrid 1"), qPrintable(failure(launched)));
        QVERIFY(started > 0);

        // A connect that fails: the backend is gone.
        QCOMPARE(home.lumoravpn({"--disconnect"}).exitCode, 0);
        backend.process().kill();
        QVERIFY(backend.process().waitForFinished(10000));
        const Run failed = home.lumoravpn({"--connect"});
        QCOMPARE(failed.exitCode, int(CommandLine::failed));
        QVERIFY2(!failed.err.trimmed().isEmpty(), qPrintable(failure(failed)));

        QCOMPARE(home.lumoravpn({"--quit"}).exitCode, 0);
        // Signal 0 is not delivered; kill() only reports whether the process still exists.
        QVERIFY(QTest::qWaitFor([&] { return ::kill(started, 0) != 0; }, 30000));
        QCOMPARE(home.lumoravpn({"--status"}).exitCode, int(CommandLine::notRunning));

        // Three runs, a sign-in and four connects later, the program's log holds none of the
        // session's secrets.
        QStringList secrets{"demo1234"};
        KeychainSecureStorage store;
        for (const char* key : {"access_token", "refresh_token"}) {
            const auto stored = QCoro::waitFor(store.read(key));
            // An empty secret would be "found" in every log, so both tokens must be there and hold
            // text.
            QVERIFY(stored.isSuccess() && stored.data() && !stored.data()->isEmpty());
            secrets << *stored.data();
        }
        QDir logFolder(home.env.value("XDG_STATE_HOME") + "/lumoravpn");
        const QStringList logs = logFolder.entryList({"lumoravpn.log*"}, QDir::Files);
        // Without a log file the loop below would pass having read nothing.
        QVERIFY(!logs.isEmpty());
        for (const QString& name : logs) {
            QFile log(logFolder.filePath(name));
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QByteArray text = log.readAll();
            // A failure prints only the first four characters, which keeps the full secret out of
            // the test's output.
            for (const QString& secret : secrets)
                QVERIFY2(!text.contains(secret.toUtf8()), qPrintable(name + " holds " + secret.left(4) + "…"));
        }
    }

private:
    // Signs in to the backend from this process; the tokens land in the Secret Service, where
    // the program finds them at its next start.
    static bool signIn(test::DevBackendProcess& backend)
    {
        // The children get these two through home.env; here they go into this process's
        // environment, before any service exists.
        qputenv("LUMORA_API_BASE", backend.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", backend.caPath().toUtf8());
        ServiceContainer services;
        services.apiClientProvider();
        AuthNotifier& auth = services.authNotifierProvider();
        // The state leaves `initial` when the check for a stored session is over; login waits for
        // that so the two do not overlap.
        if (!QTest::qWaitFor([&] { return auth.currentState().status != AuthStatus::initial; }, 15000))
            return false;
        // Runs an event loop until the login ends. Success is read from the notifier's state
        // below. The password is also the first entry in the list searched for in the logs.
        QCoro::waitFor(auth.login("demo@lumoravpn.com", "demo1234", true));
        qunsetenv("LUMORA_API_BASE");
        qunsetenv("LUMORA_API_CA");
        return auth.currentState().status == AuthStatus::authenticated;
    }
};

// When the test was run again inside a keyring session, that run's exit status is the result and
// no application is created here; without a value the tests run in this process.
static int runCommandLineTests(int argc, char** argv)
{
    if (const std::optional<int> inner = test::rerunInsideKeyringSession(argc, argv))
        return *inner;
    QGuiApplication app(argc, argv);
    TestCommandLine test;
    return QTest::qExec(&test, argc, argv);
}
LUMORA_TEST_ENTRY(runCommandLineTests)
#include "tst_command_line.moc"
