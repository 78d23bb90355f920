// The app's VLESS engine over the tunnel service in a process of its own, so a test can run it
// as an ordinary user. Arguments: server address, port, id, SNI, path, DNS. It prints one line per
// event ("status …", "connect ok", "connect failed <message>", "block ok", "block failed
// <message>", "stopped") and obeys "stop", "quit" and "block" (nothing let through by address) on
// its standard input. The desktop has no proxy setting here.
#include "core/platform/wireguard/tunnel_service_kill_switch.h"
#include "core/platform/wireguard/tunnel_service_vless.h"
#include "core/tunnel/engines/xray_desktop_engine.h"
#include "core/tunnel/tunnel_status.h"

#include <QCoreApplication>
#include <QDBusConnection>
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

class NoDesktopProxy final : public SystemProxy {
public:
    QCoro::Task<bool> enable() override { co_return false; }
    QCoro::Task<> disable() override { co_return; }
};

QCoro::Task<> connectOnce(XrayDesktopEngine* engine, TunnelConfig config)
{
    const Result<void> outcome = co_await engine->connect(config);
    say(outcome.isSuccess() ? QStringLiteral("connect ok ") + (engine->reach() == TunnelReach::everything ? "everything" : "proxy")
                            : QStringLiteral("connect failed ") + outcome.error().message);
}

QCoro::Task<> block(KillSwitch* killSwitch)
{
    const Result<void> outcome = co_await killSwitch->engage(KillSwitchPolicy{});
    say(outcome.isSuccess() ? QStringLiteral("block ok") : QStringLiteral("block failed ") + outcome.error().message);
}

QCoro::Task<> stopAndMaybeQuit(XrayDesktopEngine* engine, bool quit)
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
    if (args.size() != 7) {
        say(QStringLiteral("usage: address port id sni path dns"));
        return 2;
    }
    TunnelConfig config;
    config.serverAddress = args[1];
    config.serverPort = args[2].toInt();
    config.xray = XrayTunnelConfig{.uuid = args[3], .path = args[5], .sni = args[4]};
    config.dns = args[6];

    SystemClock clock;
    ProcessRunner runner;
    XrayBinaryResolver resolver(runner);
    NoDesktopProxy proxy;
    TunnelServiceVless systemWide(QDBusConnection::systemBus());
    XrayDesktopEngine engine(clock, runner, resolver, proxy, &systemWide);
    TunnelServiceKillSwitch killSwitch(QDBusConnection::systemBus());
    QObject::connect(&engine, &TunnelEngine::statusChanged, &app,
                     [](TunnelStatus status) { say(QStringLiteral("status ") + tunnelStatusName(status)); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        const QByteArray command = QByteArray(buffer, n > 0 ? int(n) : 0).trimmed();
        if (n <= 0 || command == "quit")
            spawn(stopAndMaybeQuit(&engine, true));
        else if (command == "stop")
            spawn(stopAndMaybeQuit(&engine, false));
        else if (command == "block")
            spawn(block(&killSwitch));
    });
    spawn(connectOnce(&engine, config));
    return app.exec();
}
