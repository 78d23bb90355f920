/*
 * Tests whether packets cross a tunnel by sending DNS queries over UDP to private addresses behind
 * it. targetsFor derives those addresses from the config, and ask sends one query to each, then
 * waits on a single Answered object shared by the sockets. The first reply or port refusal ends
 * the wait with true; an empty target list or an expired limit gives false.
 */
#include "core/tunnel/tunnel_probe.h"

#include <QCoroSignal>
#include <QPointer>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <memory>
#include <vector>

namespace lumora {

namespace {
bool isPrivate(const QHostAddress& address)
{
    static const QList<QPair<QHostAddress, int>> ranges = {
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")), QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")), QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7"))};
    for (const auto& [network, prefix] : ranges) {
        if (address.isInSubnet(network, prefix))
            return true;
    }
    return false;
}

QList<QPair<QHostAddress, int>> rangesOf(const QString& text)
{
    QList<QPair<QHostAddress, int>> ranges;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto range = QHostAddress::parseSubnet(part.trimmed());
        // An unreadable entry parses to a null address and is skipped. If none can be read, routed
        // matches nothing and targetsFor returns no targets.
        if (!range.first.isNull())
            ranges << range;
    }
    return ranges;
}

bool routed(const QHostAddress& address, const QList<QPair<QHostAddress, int>>& ranges)
{
    for (const auto& [network, prefix] : ranges) {
        if (address.isInSubnet(network, prefix))
            return true;
    }
    return false;
}

std::optional<QHostAddress> gatewayOf(const QString& tunnelIp)
{
    const QString first = tunnelIp.section(QLatin1Char(','), 0, 0).trimmed();
    const QString address = first.section(QLatin1Char('/'), 0, 0);
    QHostAddress own(address);
    if (own.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    bool numeric = false;
    int prefix = first.contains(QLatin1Char('/')) ? first.section(QLatin1Char('/'), 1, 1).toInt(&numeric) : 32;
    if (!numeric && first.contains(QLatin1Char('/')))
        return std::nullopt;
    if (prefix >= 31)
        prefix = 24;
    // Shifting a 32-bit value by 32 is undefined, so prefix 0 gets its mask directly.
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    const QHostAddress gateway((own.toIPv4Address() & mask) + 1);
    if (gateway == own)
        return std::nullopt;
    return gateway;
}

// Wakes its waiter once any socket hears back; owns nothing (see Clock::Race).
struct Answered : QObject {
    Q_OBJECT
public:
    // A waiter the time limit gave up on still ends, and leaves no frame behind.
    ~Answered() override { hear(); }
    bool heard = false;
    void hear()
    {
        if (heard)
            return;
        heard = true;
        emit answered();
    }
signals:
    void answered();
};

QCoro::Task<bool> heardBack(QPointer<Answered> answered)
{
    // A signal emitted before the wait starts would be missed, so the flag is checked first.
    if (answered && !answered->heard)
        co_await qCoro(answered.data(), &Answered::answered);
    co_return true;
}
} // namespace

QList<QHostAddress> TunnelProbe::targetsFor(const TunnelConfig& config)
{
    // Blank allowed ranges count as all of IPv4, so an IPv6 DNS server is not a target then.
    const auto ranges = rangesOf(config.allowedIps.trimmed().isEmpty() ? QStringLiteral("0.0.0.0/0") : config.allowedIps);
    QList<QHostAddress> targets;
    const auto add = [&](const QHostAddress& address) {
        if (!address.isNull() && isPrivate(address) && routed(address, ranges) && !targets.contains(address))
            targets << address;
    };
    for (const QString& server : config.dns.split(QLatin1Char(','), Qt::SkipEmptyParts))
        add(QHostAddress(server.trimmed()));
    if (const auto gateway = gatewayOf(config.tunnelIp))
        add(*gateway);
    return targets;
}

QByteArray TunnelProbe::query(quint16 id)
{
    // The appends below pass explicit lengths because the bytes contain zeros, where a plain C
    // string append would stop.
    QByteArray packet;
    packet.append(char(id >> 8)).append(char(id & 0xff));
    // Recursion desired; one question: the root, type NS, class IN.
    packet.append("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    packet.append("\x00\x00\x02\x00\x01", 5);
    return packet;
}

QCoro::Task<bool> TunnelProbe::ask(QList<QHostAddress> targets, Clock& clock, milliseconds limit)
{
    if (targets.isEmpty())
        co_return false;
    auto answered = std::make_unique<Answered>();
    // Declared after `answered`, so the sockets are destroyed first and their handlers never reach
    // a deleted waiter.
    std::vector<std::unique_ptr<QUdpSocket>> sockets;
    for (const QHostAddress& target : std::as_const(targets)) {
        auto socket = std::make_unique<QUdpSocket>();
        Answered* waiter = answered.get();
        QUdpSocket* raw = socket.get();
        QObject::connect(raw, &QUdpSocket::readyRead, waiter, [waiter, raw] {
            // Any datagram counts: its content is dropped and its id is not compared with the
            // query's.
            raw->readAll();
            waiter->hear();
        });
        QObject::connect(raw, &QAbstractSocket::errorOccurred, waiter, [waiter](QAbstractSocket::SocketError error) {
            // Other socket errors can arise on this machine without a packet having crossed, so
            // they do not end the wait.
            if (error == QAbstractSocket::ConnectionRefusedError)
                waiter->hear();
        });
        socket->connectToHost(target, dnsPort);
        socket->write(query(quint16(QRandomGenerator::global()->bounded(1, 0x10000))));
        sockets.push_back(std::move(socket));
    }
    const std::optional<bool> heard = co_await clock.withTimeout(heardBack(QPointer<Answered>(answered.get())), limit);
    co_return heard.value_or(false);
}

} // namespace lumora

#include "tunnel_probe.moc"
