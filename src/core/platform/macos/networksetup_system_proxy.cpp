/*
 * Switches the SOCKS proxy of the enabled macOS network services on or off by running
 * networksetup. enable() and disable() both go through set(), which asks enabledServices() for the
 * current list on each call and then handles one service after another, waiting for each command.
 */
#include "core/platform/macos/networksetup_system_proxy.h"

namespace lumora {

namespace {
const QString program = QStringLiteral("networksetup");
}

NetworkSetupSystemProxy::NetworkSetupSystemProxy(ProcessRunner& runner) : _runner(runner) {}

QCoro::Task<bool> NetworkSetupSystemProxy::enable() { co_return co_await set(QStringLiteral("127.0.0.1"), 10808, true); }

// Host and port are placeholders: set() reads them only when switching on.
QCoro::Task<> NetworkSetupSystemProxy::disable() { co_await set(QString(), 0, false); }

QCoro::Task<QStringList> NetworkSetupSystemProxy::enabledServices()
{
    const QStringList arguments{QStringLiteral("-listallnetworkservices")};
    const ProcessOutput out = co_await _runner.run(program, arguments);
    // A failed listing looks like a Mac without services, so set() then runs no command and
    // returns false.
    if (!out.started || out.exitCode != 0)
        co_return QStringList();
    QStringList lines = QString::fromUtf8(out.standardOutput).split(QLatin1Char('\n'));
    if (!lines.isEmpty())
        lines.removeFirst(); // the command's explanatory header
    QStringList services;
    for (const QString& line : lines) {
        // The output's closing line feed leaves an empty last line, skipped below.
        const QString name = line.trimmed();
        // A leading asterisk marks a disabled service.
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('*')))
            services << name;
    }
    co_return services;
}

QCoro::Task<bool> NetworkSetupSystemProxy::set(QString host, int port, bool on)
{
    const QStringList services = co_await enabledServices();
    int done = 0;
    for (const QString& service : services) {
        if (on) {
            // The address goes in before the state is switched. If this command cannot start, the
            // service is skipped and not counted. Its name is one argument, so blanks in it need
            // no quoting.
            const QStringList proxy{QStringLiteral("-setsocksfirewallproxy"), service, host, QString::number(port)};
            const ProcessOutput setOut = co_await _runner.run(program, proxy);
            if (!setOut.started)
                continue;
        }
        const QStringList state{QStringLiteral("-setsocksfirewallproxystate"), service,
                                on ? QStringLiteral("on") : QStringLiteral("off")};
        const ProcessOutput stateOut = co_await _runner.run(program, state);
        if (stateOut.started)
            ++done;
    }
    co_return done > 0;
}

} // namespace lumora
