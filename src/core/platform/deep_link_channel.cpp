#include "core/platform/deep_link_channel.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

namespace lumora {

Q_LOGGING_CATEGORY(lcDeepLink, "lumora.deeplink")

namespace {
constexpr int handOffLimitMs = 1000;
constexpr qint64 maxRouteBytes = 1024;
} // namespace

DeepLinkChannel::DeepLinkChannel(QObject* parent) : QObject(parent) {}

DeepLinkChannel::~DeepLinkChannel() = default;

std::optional<QString> DeepLinkChannel::routeOf(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("lumoravpn"), Qt::CaseInsensitive) != 0
        || url.host() != QLatin1String("redeem") || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString code = url.path().mid(1);
    if (!url.path().startsWith(QLatin1Char('/')) || code.isEmpty() || code.contains(QLatin1Char('/')))
        return std::nullopt;
    return QStringLiteral("/redeem/") + code;
}

std::optional<QString> DeepLinkChannel::routeFromArguments(const QStringList& arguments)
{
    for (const QString& argument : arguments.mid(1)) {
        if (auto route = routeOf(argument))
            return route;
    }
    return std::nullopt;
}

QString DeepLinkChannel::serverName()
{
    // One channel per user and data directory, so test runs with their own directories never
    // reach a program the user is running.
    const QByteArray place = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toUtf8();
    return QStringLiteral("lumoravpn-links-")
           + QString::fromLatin1(QCryptographicHash::hash(place, QCryptographicHash::Sha256).toHex().left(16));
}

bool DeepLinkChannel::handOff(const QString& route)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(handOffLimitMs))
        return false;
    socket.write(route.toUtf8() + '\n');
    const bool sent = socket.waitForBytesWritten(handOffLimitMs);
    socket.disconnectFromServer();
    return sent;
}

bool DeepLinkChannel::listen()
{
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(serverName())) {
        // A leftover socket of a crashed run: nobody answers on it, so take the name over.
        QLocalSocket probe;
        probe.connectToServer(serverName());
        if (probe.waitForConnected(handOffLimitMs) || !QLocalServer::removeServer(serverName())
            || !_server->listen(serverName())) {
            qCWarning(lcDeepLink) << "deep links from later starts are not accepted:" << _server->errorString();
            return false;
        }
    }
    connect(_server, &QLocalServer::newConnection, this, &DeepLinkChannel::accept);
    return true;
}

void DeepLinkChannel::accept()
{
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRouteBytes)
                    socket->abort();
                return;
            }
            const QString line = QString::fromUtf8(socket->readLine(maxRouteBytes)).trimmed();
            socket->disconnectFromServer();
            // Only a redeem route is taken, whatever a local peer sends.
            if (auto route = routeOf(QStringLiteral("lumoravpn:/") + line))
                emit routeReceived(*route);
        });
    }
}

} // namespace lumora
