#include "core/platform/deep_link_channel.h"
#include "test_program.h"

#include "virtual_clock.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumora;
using namespace lumora::test;

namespace {
// Returns the permission bits, or -1 when the path cannot be examined. lstat looks at the entry
// itself and does not follow a symbolic link, and the mask removes the file type and the special
// bits.
int modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Runs a short Python program as the unprivileged user "nobody" (uid 65534); the program is
// bounded by its own socket time-outs and by the wait here.
QString runAsNobody(const QString& program, const QStringList& arguments, QProcess& process)
{
    // The supplementary groups are cleared too, otherwise the child would keep group rights of
    // root. With -c, Python places the extra arguments from sys.argv[1] onwards.
    process.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
                                         program} + arguments);
    // An empty result means the process started; otherwise the text says why it did not.
    return process.waitForStarted(5000) ? QString() : process.errorString();
}

// Changing to another user id needs root. Tests that depend on it skip themselves when this
// returns false, so an ordinary run does not fail.
bool canActAsAnotherUser()
{
    return ::geteuid() == 0 && !QStandardPaths::findExecutable("setpriv").isEmpty()
           && QFileInfo::exists("/usr/bin/python3");
}
} // namespace

class TestDeepLinkChannel : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the tests. The runtime folder is redirected to a temporary
    // one, so the socket cannot collide with that of a program running in the user's real session.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }

    void routeOf_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("route"); // "" = ignored
        QTest::newRow("redeem link") << "lumoravpn://redeem/VORER-AB12-CD34-EF56" << "/redeem/VORER-AB12-CD34-EF56";
        // Only the scheme is compared without regard to case, as the next row shows; the code is
        // passed on exactly as written.
        QTest::newRow("lower-case code kept as given") << "lumoravpn://redeem/abc" << "/redeem/abc";
        QTest::newRow("scheme case") << "LumoraVPN://redeem/X1" << "/redeem/X1";
        QTest::newRow("no code") << "lumoravpn://redeem/" << "";
        QTest::newRow("extra segment") << "lumoravpn://redeem/a/b" << "";
        QTest::newRow("other host") << "lumoravpn://manage/client/7" << "";
        // A link with a query is rejected as a whole. The query is not cut off, so no extra text
        // can travel along with a code.
        QTest::newRow("query") << "lumoravpn://redeem/X?next=/manage" << "";
        QTest::newRow("web address") << "https://redeem/X" << "";
        QTest::newRow("plain argument") << "--simulate-tunnel" << "";
    }
    void routeOf()
    {
        QFETCH(QString, link);
        QFETCH(QString, route);
        QCOMPARE(DeepLinkChannel::routeOf(link).value_or(QString()), route);
    }

    void firstLinkArgumentWins()
    {
        const QStringList arguments{"lumoravpn", "--verbose", "lumoravpn://redeem/A1", "lumoravpn://redeem/B2"};
        QCOMPARE(DeepLinkChannel::routeFromArguments(arguments).value_or(QString()), "/redeem/A1");
        // The first argument is the program name and is skipped, even when it has the form of a
        // link.
        QCOMPARE(DeepLinkChannel::routeFromArguments({"lumoravpn://redeem/ONLY-PROGRAM-NAME"}), std::nullopt);
    }

    void secondStartHandsLinkToRunningProgram()
    {
        QVERIFY(!DeepLinkChannel::handOff("/redeem/NOBODY")); // nobody listens yet
        VirtualClock clock;
        DeepLinkChannel running(clock);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &DeepLinkChannel::routeReceived);
        QVERIFY(DeepLinkChannel::handOff("/redeem/CODE-7"));
        // The channel reads the connection in the event loop, which runs here. The wait counts
        // only emissions that happen after it starts, so it relies on handOff returning before the
        // route is announced.
        QVERIFY(received.wait(5000));
        QCOMPARE(received.value(0).value(0).toString(), "/redeem/CODE-7");

        QVERIFY(DeepLinkChannel::handOff("/manage")); // delivered, but not a redeem route
        // Gives a wrongly accepted route time to arrive. handOff reports delivery alone, so its
        // true result does not tell whether the route was accepted.
        QTest::qWait(200);
        QCOMPARE(received.count(), 1);
    }

    void verbIsAnsweredOnItsConnection_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("answer"); // "" = closed unanswered
        QTest::newRow("verb") << "status" << "answer to status";
        QTest::newRow("verb with a dash") << "show-window" << "answer to show-window";
        // A verb is made of lower-case letters and may contain a dash. A line that is neither a
        // verb nor a redeem route closes the connection without an answer.
        QTest::newRow("upper case is no verb") << "STATUS" << "";
        QTest::newRow("verb with arguments") << "connect now" << "";
        QTest::newRow("route") << "/redeem/CODE-9" << "";
    }
    void verbIsAnsweredOnItsConnection()
    {
        QFETCH(QString, line);
        QFETCH(QString, answer);
        VirtualClock clock;
        DeepLinkChannel running(clock);
        QVERIFY(running.listen());
        QStringList asked;
        // The verb is taken by value, so the coroutine has its own copy for as long as it runs.
        running.setCommandHandler([&asked](QString verb) -> QCoro::Task<QByteArray> {
            asked << verb;
            co_return "answer to " + verb.toUtf8();
        });
        QSignalSpy routes(&running, &DeepLinkChannel::routeReceived);
        // The asking side blocks on its socket, so it runs in a process of its own.
        const QString client = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(5)
s.connect(sys.argv[1])
s.sendall(sys.argv[2].encode() + b"\n")
data = b""
while True:
    chunk = s.recv(200)
    if not chunk:
        break
    data += chunk
print("answer:" + data.decode().strip(), flush=True)
)";
        QProcess process;
        QSignalSpy finished(&process, &QProcess::finished);
        process.start("/usr/bin/python3", {"-c", client, DeepLinkChannel::socketPath(), line});
        QVERIFY(finished.wait(10000));
        QCOMPARE(process.readAllStandardOutput().trimmed(), "answer:" + answer.toUtf8());
        QCOMPARE(asked, answer.isEmpty() ? QStringList() : QStringList{line});
        QCOMPARE(routes.count(), line.startsWith("/redeem/") ? 1 : 0);
    }

    void askFindsNoProgram()
    {
        const Result<QByteArray> answered = DeepLinkChannel::ask("status", milliseconds(1000));
        QVERIFY(answered.isFailure());
        QCOMPARE(answered.error().code, "NOT_RUNNING");
    }

    void socketLivesInAFolderOnlyThisUserOpens_data()
    {
        QTest::addColumn<QString>("runtimeMode"); // "" = XDG_RUNTIME_DIR unset
        QTest::addColumn<bool>("inRuntimeFolder");
        QTest::newRow("private runtime folder") << "0700" << true;
        QTest::newRow("runtime folder open to others") << "0755" << false;
        QTest::newRow("no runtime folder") << "" << false;
    }
    void socketLivesInAFolderOnlyThisUserOpens()
    {
        QFETCH(QString, runtimeMode);
        QFETCH(bool, inRuntimeFolder);
        // A short name: the socket's path below it must fit a Unix socket address (107 bytes)
        // however deep the build folder is.
        QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/t-XXXXXX"));
        QTemporaryDir otherRuntime;
        const QByteArray savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toUtf8());
        if (runtimeMode.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            QVERIFY(::chmod(QFile::encodeName(otherRuntime.path()).constData(), runtimeMode.toUInt(nullptr, 8)) == 0);
            qputenv("XDG_RUNTIME_DIR", otherRuntime.path().toUtf8());
        }
        const QString path = DeepLinkChannel::socketPath();
        {
            VirtualClock clock;
            DeepLinkChannel running(clock);
            QVERIFY(running.listen());
            const QString folder = QFileInfo(path).absolutePath();
            QCOMPARE(folder, inRuntimeFolder ? otherRuntime.path()
                                             : tmp.path() + "/lumoravpn-" + QString::number(::geteuid()));
            QCOMPARE(modeOf(folder), 0700);
            QVERIFY(modeOf(path) >= 0);
            QSignalSpy received(&running, &DeepLinkChannel::routeReceived);
            QVERIFY(DeepLinkChannel::handOff("/redeem/HERE"));
            QVERIFY(received.wait(5000));
        }
        qputenv("TMPDIR", savedTmp);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }

    void silentConnectionIsClosed()
    {
        VirtualClock clock;
        DeepLinkChannel running(clock);
        QVERIFY(running.listen());
        QLocalSocket idle;
        idle.connectToServer(DeepLinkChannel::socketPath());
        QVERIFY(idle.waitForConnected(5000));
        QTest::qWait(50); // the channel takes the connection
        QCOMPARE(idle.state(), QLocalSocket::ConnectedState);
        clock.advance(DeepLinkChannel::idleLimit - milliseconds(1));
        QTest::qWait(50);
        QCOMPARE(idle.state(), QLocalSocket::ConnectedState);
        clock.advance(milliseconds(1));
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QLocalSocket::UnconnectedState, 5000);
    }

    void handOffNeverReachesAnotherUsersSocket_data()
    {
        QTest::addColumn<bool>("fileOfAnotherUser"); // else: file of this user, listener of another
        QTest::addColumn<bool>("verb");              // a command line verb, else a redeem link
        QTest::newRow("link, socket file of another user") << true << false;
        QTest::newRow("link, listener runs as another user") << false << false;
        QTest::newRow("verb, socket file of another user") << true << true;
        QTest::newRow("verb, listener runs as another user") << false << true;
    }
    void handOffNeverReachesAnotherUsersSocket()
    {
        QFETCH(bool, fileOfAnotherUser);
        QFETCH(bool, verb);
        if (!canActAsAnotherUser())
            LUMORA_SKIP_MISSING("needs root, setpriv and /usr/bin/python3 to act as another user");
        const QString path = DeepLinkChannel::socketPath();
        QFile::remove(path);
        // Binds while still this user when asked (the file is then ours), listens as "nobody",
        // and reports what a connecting program sent it.
        const QString squatter = R"(
import os, socket, sys
path, chown = sys.argv[1], sys.argv[2] == "1"
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(path)
s.listen(1)
print("listening", flush=True)
s.settimeout(4)
try:
    c, _ = s.accept()
    c.settimeout(2)
    print("received:" + c.recv(200).decode(errors="replace").strip(), flush=True)
except OSError:
    print("received:", flush=True)
)";
        QProcess process;
        if (fileOfAnotherUser) {
            // "nobody" cannot write in this user's private folder: give it a folder of its own
            // under the socket's name, then the bind happens as "nobody" there.
            const QString own = QFileInfo(path).absolutePath();
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0777) == 0);
            const QString error = runAsNobody(squatter, {path, "0"}, process);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(process.waitForReadyRead(5000));
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0700) == 0);
        } else {
            // Bound by this user (as a root-run program may do), then listening as "nobody".
            const QString bindAsUs = QString(squatter).replace("s.listen(1)", "os.setgid(65534)\nos.setuid(65534)\ns.listen(1)");
            process.start("/usr/bin/python3", {"-c", bindAsUs, path, "0"});
            QVERIFY(process.waitForStarted(5000));
            QVERIFY(process.waitForReadyRead(5000));
        }
        QCOMPARE(process.readLine().trimmed(), QByteArray("listening"));
        if (verb) {
            const Result<QByteArray> answered = DeepLinkChannel::ask("status", milliseconds(3000));
            QVERIFY(answered.isFailure());
            QCOMPARE(answered.error().code, "NOT_RUNNING");
        } else {
            QVERIFY(!DeepLinkChannel::handOff("/redeem/VOUCHER-SECRET"));
        }
        QVERIFY(process.waitForFinished(10000));
        const QByteArray seen = process.readAllStandardOutput();
        QVERIFY(!seen.contains("VOUCHER-SECRET"));
        QVERIFY(!seen.contains("status"));
        QFile::remove(path);
    }

    void connectionOfAnotherUserIsRefused_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("redeem link") << "/redeem/FROM-ANOTHER-USER";
        QTest::newRow("status") << "status";
        QTest::newRow("quit") << "quit";
    }
    void connectionOfAnotherUserIsRefused()
    {
        QFETCH(QString, line);
        if (!canActAsAnotherUser())
            LUMORA_SKIP_MISSING("needs root, setpriv and /usr/bin/python3 to act as another user");
        VirtualClock clock;
        DeepLinkChannel running(clock);
        QVERIFY(running.listen());
        QStringList asked;
        running.setCommandHandler([&asked](QString verb) -> QCoro::Task<QByteArray> {
            asked << verb;
            co_return "answered";
        });
        QSignalSpy received(&running, &DeepLinkChannel::routeReceived);
        // Loosen the folder and the socket so that only the peer check stands in the way.
        const QString path = DeepLinkChannel::socketPath();
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
        const QString sender = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(3)
s.connect(sys.argv[1])
print("connected", flush=True)
answer = b""
try:
    s.sendall(sys.argv[2].encode() + b"\n")
    answer = s.recv(200)
except OSError:
    pass
print("answer:" + answer.decode(errors="replace").strip(), flush=True)
)";
        QProcess process;
        QSignalSpy finished(&process, &QProcess::finished);
        const QString error = runAsNobody(sender, {path, line}, process);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(finished.wait(10000));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("connected\nanswer:"));
        QTest::qWait(300);
        QCOMPARE(received.count(), 0);
        QVERIFY(asked.isEmpty());
    }

private:
    QTemporaryDir runtime;
};

LUMORA_TEST_GUILESS_MAIN(TestDeepLinkChannel)
#include "tst_deep_link_channel.moc"
