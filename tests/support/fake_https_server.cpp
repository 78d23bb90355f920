/*
 * Answers HTTPS requests on loopback from queues of scripted replies, keyed by method and path.
 * Each request is recorded first and then takes the front reply of its queue, which is written at
 * once, after a timer, or when the test releases the held ones. The choice is made on arrival, so
 * a reply must be queued before its request comes in.
 */
#include "fake_https_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace lumora::test {

namespace {
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Head: return "HEAD";
    default: return "OTHER";
    }
}

// "GET" and "/v1/devices" give "GET /v1/devices"; the query is left out, so requests differing
// only there share a queue.
QString scriptKey(const QByteArray& method, const QString& path) { return QString::fromLatin1(method) + u' ' + path; }
} // namespace

FakeHttpsServer::FakeHttpsServer(const dev::IssuedCertificate& identity)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(identity.certificate());
    tls.setPrivateKey(identity.privateKey());
    sslSetup(tls);
    // Port 0 lets the system pick a free port, and the base URL is built from the one returned.
    // The TLS setup has to come first, as it applies to the next listen.
    _port = listen(QHostAddress::LocalHost, 0);
}

FakeHttpsServer::~FakeHttpsServer() = default;

QUrl FakeHttpsServer::baseUrl() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(_port)); }

QUrl FakeHttpsServer::apiBaseUrl() const { return QUrl(baseUrl().toString() + QStringLiteral("/v1")); }

void FakeHttpsServer::enqueue(const QByteArray& method, const QString& path, FakeReply reply)
{
    _script[scriptKey(method, path)].push_back(std::move(reply));
}

void FakeHttpsServer::enqueue(const QByteArray& method, const QString& path, const QList<FakeReply>& replies)
{
    for (const FakeReply& reply : replies)
        enqueue(method, path, reply);
}

QList<RecordedRequest> FakeHttpsServer::requestsTo(const QString& path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : _requests) {
        if (request.path == path)
            matching << request;
    }
    return matching;
}

void FakeHttpsServer::releaseHeld()
{
    // Emptying the list before writing means a second release doesn't answer the same request
    // twice.
    const QList<Pending> held = std::exchange(_held, {});
    for (const Pending& pending : held) {
        // The pointer is null once the socket has been deleted, for instance after the client gave
        // up.
        if (pending.socket)
            write(pending.socket, pending.reply);
    }
}

bool FakeHttpsServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    RecordedRequest recorded{methodName(request.method()), request.url().path(QUrl::FullyEncoded), request.query(),
                             {}, request.body()};
    for (const auto& [name, value] : request.headers())
        recorded.headers.insert(name.toLower(), value);
    _requests << recorded;

    // An unknown key creates an empty queue, which gets the same 404 as a used-up one: with two
    // replies queued, the third request is UNSCRIPTED.
    auto& queue = _script[scriptKey(recorded.method, recorded.path)];
    FakeReply reply = FakeReply::json(404, R"({"error": {"code": "UNSCRIPTED", "message": "nothing scripted"}})");
    if (!queue.empty()) {
        reply = std::move(queue.front());
        queue.pop_front();
    }

    // Checked before the delay, so a held reply ignores its delay even after release.
    if (reply.held) {
        _held << Pending{socket, reply};
    } else if (reply.delay.count() > 0) {
        // With the server as context the timer call is dropped if the server goes first; the
        // guarded pointer covers a socket that goes first.
        QTimer::singleShot(reply.delay, this, [socket = QPointer<QTcpSocket>(socket), reply] {
            if (socket)
                write(socket, reply);
        });
    } else {
        write(socket, reply);
    }
    return true;
}

void FakeHttpsServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    write(socket, FakeReply::json(500, {}));
}

void FakeHttpsServer::write(QTcpSocket* socket, const FakeReply& reply)
{
    // A dropped reply announces 64 bytes more than its body: for 100 bytes the head says 164 and
    // 50 are sent. Even an empty body therefore reaches the client as cut short.
    const QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status)
                            + " Scripted\r\nContent-Type: application/json\r\nContent-Length: "
                            + QByteArray::number(reply.body.size() + (reply.dropConnection ? 64 : 0)) + "\r\n\r\n";
    if (!reply.dropConnection) {
        socket->write(head + reply.body);
        return;
    }
    socket->write(head + reply.body.left(reply.body.size() / 2));
    socket->flush();
    socket->disconnectFromHost();
}

} // namespace lumora::test
