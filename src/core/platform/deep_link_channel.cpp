#include "core/platform/deep_link_channel.h"

#include "core/platform/private_directory.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

Q_LOGGING_CATEGORY(lcDeepLink, "lumora.deeplink")

namespace {
// Applies to each blocking step separately: handOff may wait up to one second to connect and
// another to write.
constexpr int handOffLimitMs = 1000;
constexpr qint64 maxRouteBytes = 1024;
constexpr qint64 maxAnswerBytes = 64 * 1024;

AppError notRunning(const QString& why)
{
    return AppError{QStringLiteral("NOT_RUNNING"), why, {}};
}

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUser(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    // The kernel supplies these credentials, so the peer cannot choose them. A descriptor of -1
    // means the socket is not open.
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

// An unknown peer counts as foreign, since an empty optional never equals a user id.
bool peerIsThisUser(const QLocalSocket& socket) { return peerUser(socket.socketDescriptor()) == ::geteuid(); }

// Only a socket file of this user is ever connected to.
bool isOwnSocket(const QString& path)
{
    struct stat info {};
    // lstat does not follow symbolic links, so a link placed at this path fails the socket test
    // even if it points to a real socket.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode)
           && info.st_uid == ::geteuid();
}

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        struct stat info {};
        // The mask 0077 demands no rights for group and others: mode 0700 passes, 0750 does not. A
        // folder that fails is passed over in favour of the user's own temporary one.
        if (::lstat(QFile::encodeName(runtime).constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0)
            return runtime;
    }
    const QString own = PrivateDirectory::userTempPath();
    return PrivateDirectory::ensure(own).isSuccess() ? own : QString();
}
} // namespace

DeepLinkChannel::DeepLinkChannel(Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {}

DeepLinkChannel::~DeepLinkChannel() = default;

std::optional<QString> DeepLinkChannel::routeOf(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("lumoravpn"), Qt::CaseInsensitive) != 0
        || url.host() != QLatin1String("redeem") || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString code = url.path().mid(1);
    // The path is read in decoded form, so a slash written as %2F in the code is refused like a
    // plain one.
    if (!url.path().startsWith(QLatin1Char('/')) || code.isEmpty() || code.contains(QLatin1Char('/')))
        return std::nullopt;
    return QStringLiteral("/redeem/") + code;
}

std::optional<QString> DeepLinkChannel::routeFromArguments(const QStringList& arguments)
{
    // The first argument is the program's own name. Of several links the first valid one is taken.
    for (const QString& argument : arguments.mid(1)) {
        if (auto route = routeOf(argument))
            return route;
    }
    return std::nullopt;
}

QString DeepLinkChannel::socketPath()
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return {};
    // One channel per user and data directory, so test runs with their own directories never
    // reach a program the user is running.
    const QByteArray place = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toUtf8();
    // Sixteen hex digits of the hash keep the name short whatever the data directory's length;
    // Linux limits a Unix socket path to about 108 bytes.
    return folder + QStringLiteral("/lumoravpn-links-")
           + QString::fromLatin1(QCryptographicHash::hash(place, QCryptographicHash::Sha256).toHex().left(16));
}

bool DeepLinkChannel::handOff(const QString& route)
{
    const QString path = socketPath();
    if (path.isEmpty() || !isOwnSocket(path))
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(handOffLimitMs))
        return false;
    if (!peerIsThisUser(socket)) {
        qCWarning(lcDeepLink) << "the link socket belongs to another user; link not handed over";
        socket.abort();
        return false;
    }
    // The line feed completes the request: the receiver does nothing with a line until it has seen
    // its end.
    socket.write(route.toUtf8() + '\n');
    // True means the bytes were written, not that the running program accepted the route.
    const bool sent = socket.waitForBytesWritten(handOffLimitMs);
    socket.disconnectFromServer();
    return sent;
}

bool DeepLinkChannel::isVerb(const QString& line)
{
    // One letter and up to 31 more characters. A route starts with "/", so it can never be
    // mistaken for a verb.
    static const QRegularExpression verb(QStringLiteral("^[a-z][a-z0-9-]{0,31}$"));
    return verb.match(line).hasMatch();
}

Result<QByteArray> DeepLinkChannel::ask(const QString& verb, milliseconds limit)
{
    const QString path = socketPath();
    if (path.isEmpty() || !isOwnSocket(path))
        return Failure{notRunning(QStringLiteral("no program of this user is running"))};
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(handOffLimitMs))
        return Failure{notRunning(QStringLiteral("no program of this user is running"))};
    if (!peerIsThisUser(socket)) {
        qCWarning(lcDeepLink) << "the link socket belongs to another user; nothing sent";
        socket.abort();
        return Failure{notRunning(QStringLiteral("the program's socket belongs to another user"))};
    }
    const AppError noAnswer{QStringLiteral("NO_ANSWER"), QStringLiteral("the running program did not answer"), {}};
    socket.write(verb.toUtf8() + '\n');
    QElapsedTimer waited;
    waited.start();
    // The limit covers the whole answer, not each read: with 5000 ms allowed and 1200 ms gone, the
    // next wait lasts at most 3800 ms. A peer that closes without answering, or sends more than
    // maxAnswerBytes without a line feed, ends in NO_ANSWER too.
    while (!socket.canReadLine()) {
        const qint64 left = limit.count() - waited.elapsed();
        if (left <= 0 || socket.bytesAvailable() > maxAnswerBytes || !socket.waitForReadyRead(int(left)))
            return Failure{noAnswer};
    }
    return Success(socket.readLine(maxAnswerBytes).trimmed());
}

bool DeepLinkChannel::listen()
{
    const QString path = socketPath();
    if (path.isEmpty()) {
        qCWarning(lcDeepLink) << "deep links from later starts are not accepted: no private folder for the socket";
        return false;
    }
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(path)) {
        // A leftover socket of a crashed run: nobody answers on it, so take the name over. The
        // folder is this user's own, so whatever sits there was left by this user.
        QLocalSocket probe;
        probe.connectToServer(path);
        // The order matters: the name is removed only after a connection attempt has failed, since
        // removing it under a live program would make that program unreachable for later starts.
        if (probe.waitForConnected(handOffLimitMs) || !QLocalServer::removeServer(path) || !_server->listen(path)) {
            qCWarning(lcDeepLink) << "deep links from later starts are not accepted:" << _server->errorString();
            return false;
        }
    }
    connect(_server, &QLocalServer::newConnection, this, &DeepLinkChannel::accept);
    return true;
}

void DeepLinkChannel::accept()
{
    // Several connections may be waiting by the time the signal is handled, so the queue is
    // emptied.
    while (QLocalSocket* socket = _server->nextPendingConnection())
        take(socket);
}

void DeepLinkChannel::take(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(*socket)) {
        qCWarning(lcDeepLink) << "refused a link connection from another user";
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A peer that connects and stays silent would otherwise hold its connection for ever.
    auto idle = std::make_shared<ScopedTimer>(_clock, idleLimit, false, [socket] { socket->abort(); });
    connect(socket, &QObject::destroyed, this, [idle] { idle->cancel(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maxRouteBytes)
                socket->abort();
            return;
        }
        idle->cancel();
        const QString line = QString::fromUtf8(socket->readLine(maxRouteBytes)).trimmed();
        // One request per connection.
        disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        if (_commands && isVerb(line)) {
            _tasks.start(answer(QPointer<QLocalSocket>(socket), line));
            return;
        }
        socket->disconnectFromServer();
        // Only a redeem route or the show request is taken, whatever a local peer sends.
        if (line == showRequest)
            emit showRequested();
        else if (auto route = routeOf(QStringLiteral("lumoravpn:/") + line))
            emit routeReceived(*route);
    });
}

QCoro::Task<> DeepLinkChannel::answer(QPointer<QLocalSocket> socket, QString verb)
{
    // A copy held in the coroutine's frame, so that replacing the handler during the wait does not
    // destroy the one still running.
    const CommandHandler handler = _commands;
    const QByteArray reply = co_await handler(verb);
    // The asking program may have given up meanwhile.
    if (!socket)
        co_return;
    // ask waits for a complete line, so the line feed has to follow even an empty reply.
    socket->write(reply + '\n');
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace lumora
