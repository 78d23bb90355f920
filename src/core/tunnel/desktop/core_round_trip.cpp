#include "core/tunnel/desktop/core_round_trip.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <coroutine>
#include <memory>
#include <optional>

namespace lumora {

namespace {
void put16(QByteArray& out, int value)
{
    out.append(char((value >> 8) & 0xff));
    out.append(char(value & 0xff));
}

void put24(QByteArray& out, int value)
{
    out.append(char((value >> 16) & 0xff));
    put16(out, value);
}

// A TLS extension: its type, then its body with a two-byte length.
void extension(QByteArray& out, int type, const QByteArray& body)
{
    put16(out, type);
    put16(out, int(body.size()));
    out.append(body);
}

QByteArray withLength16(const QByteArray& body)
{
    QByteArray out;
    put16(out, int(body.size()));
    return out + body;
}

struct Trip {
    enum class Step { greeting, request, answer };
    Step step = Step::greeting;
    QByteArray received;
    std::optional<CoreRoundTrip::Outcome> outcome;
    std::coroutine_handle<> waiter;
    QElapsedTimer stopwatch;

    void settle(bool crossed, QString failure = {})
    {
        if (outcome)
            return;
        outcome = CoreRoundTrip::Outcome{crossed, milliseconds(stopwatch.elapsed()), std::move(failure)};
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }

    // Owns nothing: GCC 12 destroys a co_await operand twice.
    struct Awaiter {
        Trip* trip;
        bool await_ready() const { return trip->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { trip->waiter = h; }
        CoreRoundTrip::Outcome await_resume() { return *trip->outcome; }
    };
};

// The length of a SOCKS5 reply whose first bytes are `head`, or 0 while that is not yet known.
int socksReplyLength(const QByteArray& head)
{
    if (head.size() < 5)
        return 0;
    switch (quint8(head[3])) {
    case 1: return 10;
    case 4: return 22;
    case 3: return 7 + quint8(head[4]);
    default: return -1;
    }
}

void advance(Trip& trip, QTcpSocket& socket, const CoreRoundTrip::Target& target)
{
    trip.received += socket.readAll();
    if (trip.step == Trip::Step::greeting) {
        if (trip.received.size() < 2)
            return;
        if (trip.received[0] != 5 || trip.received[1] != 0)
            return trip.settle(false, QStringLiteral("the proxy refused the greeting"));
        trip.received.remove(0, 2);
        trip.step = Trip::Step::request;
        socket.write(CoreRoundTrip::connectRequest(target));
    }
    if (trip.step == Trip::Step::request) {
        const int length = socksReplyLength(trip.received);
        if (length < 0 || (trip.received.size() >= 2 && trip.received[1] != 0))
            return trip.settle(false, QStringLiteral("the proxy refused the connection"));
        if (length == 0 || trip.received.size() < length)
            return;
        trip.received.remove(0, length);
        trip.step = Trip::Step::answer;
        socket.write(CoreRoundTrip::clientHello(target.serverName));
    }
    if (trip.step == Trip::Step::answer && !trip.received.isEmpty())
        trip.settle(true);
}
} // namespace

QByteArray CoreRoundTrip::connectRequest(const Target& target)
{
    QByteArray out("\x05\x01\x00", 3);
    const QHostAddress address(target.host);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        out.append('\x01');
        const quint32 v4 = address.toIPv4Address();
        put16(out, int(v4 >> 16));
        put16(out, int(v4 & 0xffff));
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        out.append('\x04');
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        out.append(reinterpret_cast<const char*>(v6.c), 16);
    } else {
        const QByteArray name = target.host.toLatin1().left(255);
        out.append('\x03');
        out.append(char(name.size()));
        out.append(name);
    }
    put16(out, target.port);
    return out;
}

QByteArray CoreRoundTrip::clientHello(const QString& serverName)
{
    QByteArray body;
    put16(body, 0x0303);
    for (int i = 0; i < 8; ++i) {
        const quint32 word = QRandomGenerator::global()->generate();
        body.append(reinterpret_cast<const char*>(&word), 4);
    }
    body.append('\0'); // no session id
    QByteArray suites;
    for (int suite : {0xc02b, 0xc02f, 0xc02c, 0xc030, 0xcca9, 0xcca8, 0x009c, 0x009d, 0x002f, 0x0035})
        put16(suites, suite);
    body.append(withLength16(suites));
    body.append("\x01\x00", 2); // no compression

    QByteArray extensions;
    if (!serverName.isEmpty() && QHostAddress(serverName).isNull()) {
        const QByteArray name = serverName.toLatin1();
        QByteArray entry("\x00", 1);
        entry.append(withLength16(name));
        extension(extensions, 0x0000, withLength16(entry));
    }
    QByteArray groups;
    for (int group : {0x001d, 0x0017, 0x0018})
        put16(groups, group);
    extension(extensions, 0x000a, withLength16(groups));
    extension(extensions, 0x000b, QByteArray("\x01\x00", 2));
    QByteArray signatures;
    for (int scheme : {0x0403, 0x0804, 0x0401, 0x0503, 0x0805, 0x0501, 0x0806, 0x0601})
        put16(signatures, scheme);
    extension(extensions, 0x000d, withLength16(signatures));
    body.append(withLength16(extensions));

    QByteArray handshake("\x01", 1);
    put24(handshake, int(body.size()));
    handshake.append(body);
    QByteArray record("\x16\x03\x01", 3);
    put16(record, int(handshake.size()));
    return record + handshake;
}

QCoro::Task<CoreRoundTrip::Outcome> CoreRoundTrip::run(Clock& clock, quint16 socksPort, Target target, milliseconds limit)
{
    auto trip = std::make_shared<Trip>();
    auto socket = std::make_unique<QTcpSocket>();
    QTcpSocket* s = socket.get();
    trip->stopwatch.start();
    QObject::connect(s, &QTcpSocket::connected, s, [s] { s->write(QByteArray("\x05\x01\x00", 3)); });
    QObject::connect(s, &QTcpSocket::readyRead, s, [trip, s, target] { advance(*trip, *s, target); });
    QObject::connect(s, &QTcpSocket::errorOccurred, s, [trip, s] {
        if (s->error() == QAbstractSocket::RemoteHostClosedError)
            trip->settle(false, QStringLiteral("closed"));
        else
            trip->settle(false, s->errorString());
    });
    ScopedTimer limitTimer(clock, limit, false, [trip] { trip->settle(false, QStringLiteral("timed out")); });
    s->connectToHost(QHostAddress::LocalHost, socksPort);
    const Outcome outcome = co_await Trip::Awaiter{trip.get()};
    s->disconnect();
    s->abort();
    // We may be inside one of the socket's own signals.
    socket.release()->deleteLater();
    co_return outcome;
}

} // namespace lumora
