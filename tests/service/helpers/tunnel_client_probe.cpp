// The app's side of the tunnel service in a process of its own, so a test can run it as an
// ordinary user: the WireGuard engine over the system-bus plugin. Arguments: server address,
// port, server public key, private key, tunnel address, allowed ranges, DNS, optionally
// "local-network" ("Permitir red local" on for the tunnel's routing), and for an AmneziaWG attempt
// its nine values (jc, jmin, jmax, s1, s2, h1–h4). It prints one line
// per event ("status …", "elapsed <ms>" of the connect, "connect ok", "connect failed <message>",
// "stats <in> <out>", "block ok", "block failed <message>", "release ok", "release failed <message>")
// "traffic <received> <handshake yes|no> <probe ok|failed>") and obeys "stop", "quit", "block"
// (the tunnel's server and 192.168.231.1:8443, the lab's backend, let through), "block lan" (the
// local network too), "release" and "traffic" (the server peer read, the endpoint set again and
// a probe through the tunnel) on its standard input.
#include "core/platform/wireguard/tunnel_service_kill_switch.h"
#include "core/platform/wireguard/tunnel_service_plugin.h"
#include "core/tunnel/engines/wireguard_engine.h"
#include "core/tunnel/tunnel_status.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace lumora;

namespace {
void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QCoro::Task<> connectOnce(WireGuardEngine* engine, TunnelConfig config)
{
    QElapsedTimer timer;
    timer.start();
    const Result<void> outcome = co_await engine->connect(config);
    say(QStringLiteral("elapsed %1").arg(timer.nsecsElapsed() / 1e6, 0, 'f', 1));
    say(outcome.isSuccess() ? QStringLiteral("connect ok") : QStringLiteral("connect failed ") + outcome.error().message);
}

QCoro::Task<> changeBlock(KillSwitch* killSwitch, std::optional<KillSwitchPolicy> policy)
{
    // Not a conditional with a co_await in each branch: GCC 12 frees the chosen result too early.
    Result<void> outcome = Success();
    if (policy)
        outcome = co_await killSwitch->engage(*policy);
    else
        outcome = co_await killSwitch->release();
    const QString what = policy ? QStringLiteral("block ") : QStringLiteral("release ");
    say(what + (outcome.isSuccess() ? QStringLiteral("ok") : QStringLiteral("failed ") + outcome.error().message));
}

QCoro::Task<> reportTraffic(WireGuardEngine* engine)
{
    const std::optional<TrafficReading> reading = co_await engine->readTraffic();
    co_await engine->refreshPath();
    const bool answered = co_await engine->probeTraffic();
    say(QStringLiteral("traffic %1 %2 %3")
            .arg(reading ? reading->received : -1)
            .arg(reading && reading->latestHandshake ? QStringLiteral("yes") : QStringLiteral("no"),
                 answered ? QStringLiteral("ok") : QStringLiteral("failed")));
}

QCoro::Task<> stopAndMaybeQuit(WireGuardEngine* engine, bool quit)
{
    co_await engine->disconnect();
    say(QStringLiteral("stopped"));
    if (quit)
        QCoreApplication::quit();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QStringList extra = args.mid(8);
    const bool localNetwork = !extra.isEmpty() && extra.first() == QLatin1String("local-network");
    if (localNetwork)
        extra.removeFirst();
    if (args.size() < 8 || (!extra.isEmpty() && extra.size() != 9)) {
        say(QStringLiteral("usage: address port server-key private-key tunnel-ip allowed-ips dns [local-network] "
                           "[jc jmin jmax s1 s2 h1 h2 h3 h4]"));
        return 2;
    }
    TunnelConfig config;
    config.serverAddress = args[1];
    config.serverPort = args[2].toInt();
    config.serverPublicKey = args[3];
    config.privateKey = args[4];
    config.tunnelIp = args[5];
    config.allowedIps = args[6];
    config.dns = args[7];
    if (!extra.isEmpty()) {
        QList<uint> values;
        for (const QString& value : std::as_const(extra))
            values << value.toUInt();
        config.obfuscation = AmneziaWgObfuscation::fromList(values);
    }

    SystemClock clock;
    auto plugin = std::make_shared<TunnelServicePlugin>(QDBusConnection::systemBus());
    plugin->setAllowLocalNetwork(localNetwork);
    WireGuardEngine engine(plugin, clock);
    TunnelServiceKillSwitch killSwitch(QDBusConnection::systemBus());
    const auto blockFor = [&](bool lan) {
        return KillSwitchPolicy{.endpoints = {{KillSwitchEndpoint::Protocol::udp, config.serverAddress, quint16(config.serverPort)},
                                              {KillSwitchEndpoint::Protocol::tcp, QStringLiteral("192.168.231.1"), 8443}},
                                .allowLocalNetwork = lan};
    };
    QObject::connect(&engine, &TunnelEngine::statusChanged, &app,
                     [](TunnelStatus s) { say(QStringLiteral("status ") + tunnelStatusName(s)); });
    QObject::connect(&engine, &TunnelEngine::statsSampled, &app, [](const ByteStats& stats) {
        say(QStringLiteral("stats %1 %2").arg(stats.bytesIn).arg(stats.bytesOut));
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        const QByteArray command = n > 0 ? QByteArray(buffer, n).trimmed() : QByteArray("quit");
        if (n <= 0)
            input.setEnabled(false);
        if (command == "stop")
            spawn(stopAndMaybeQuit(&engine, false));
        else if (command == "quit")
            spawn(stopAndMaybeQuit(&engine, true));
        else if (command == "block" || command == "block lan")
            spawn(changeBlock(&killSwitch, blockFor(command == "block lan")));
        else if (command == "release")
            spawn(changeBlock(&killSwitch, std::nullopt));
        else if (command == "traffic")
            spawn(reportTraffic(&engine));
    });
    spawn(connectOnce(&engine, config));
    return app.exec();
}
