#pragma once

#include "test_certificates.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <deque>

namespace lumora::test {

// One scripted answer of FakeHttpsServer.
struct FakeReply {
    int status = 200;
    QByteArray body;
    // Written after this (real, short) delay.
    std::chrono::milliseconds delay{0};
    // Sends the head and half the body, then closes the connection.
    bool dropConnection = false;
    // Not written until the test calls `releaseHeld()` (never, for a server that hangs).
    bool held = false;

    static FakeReply json(int status, QByteArray body) { return FakeReply{status, std::move(body)}; }
};

// A request as the server received it.
struct RecordedRequest {
    QByteArray method;
    // Percent-encoded exactly as sent, without the query.
    QString path;
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// An HTTPS server on 127.0.0.1 with ordered scripted replies per method and path. A request with
// nothing scripted gets 404 {"error": {"code": "UNSCRIPTED", ...}}.
class FakeHttpsServer final : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit FakeHttpsServer(const dev::IssuedCertificate& identity = TestCertificates::localhostServer());
    ~FakeHttpsServer() override;

    // "https://127.0.0.1:PORT"; the API base is this plus "/v1".
    QUrl baseUrl() const;
    QUrl apiBaseUrl() const;

    // Queues a reply for the next request of `method` ("GET", "POST", "DELETE") to the full path
    // ("/v1/devices").
    void enqueue(const QByteArray& method, const QString& path, FakeReply reply);
    void enqueue(const QByteArray& method, const QString& path, const QList<FakeReply>& replies);

    const QList<RecordedRequest>& requests() const { return _requests; }
    QList<RecordedRequest> requestsTo(const QString& path) const;
    int heldReplies() const { return int(_held.size()); }
    // Writes every held reply.
    void releaseHeld();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Pending {
        QPointer<QTcpSocket> socket;
        FakeReply reply;
    };
    static void write(QTcpSocket* socket, const FakeReply& reply);

    quint16 _port = 0;
    QHash<QString, std::deque<FakeReply>> _script;
    QList<RecordedRequest> _requests;
    QList<Pending> _held;
};

} // namespace lumora::test
