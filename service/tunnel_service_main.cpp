#include "tunnel_service_main.h"

#include "core/platform/linux/linux_wireguard_tunnel.h"
#include "core/platform/process_runner.h"
#include "core/utils/clock.h"
#include "tunnel_service.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {
QCoro::Task<> begin(LinuxWireGuardTunnel* tunnel, TunnelService* service)
{
    co_await tunnel->removeLeftovers();
    if (!service->publish()) {
        qCritical("lumora-tunneld: cannot own %s on the system bus", TunnelService::serviceName);
        QCoreApplication::exit(1);
    }
}

QCoro::Task<> end(TunnelService* service)
{
    co_await service->shutDown();
    QCoreApplication::quit();
}
} // namespace

int runTunnelService(int argc, char** argv, const AuthorityFactory& makeAuthority)
{
    // Termination arrives as a readable descriptor on the event loop, in every thread's mask.
    sigset_t terminating;
    sigemptyset(&terminating);
    sigaddset(&terminating, SIGTERM);
    sigaddset(&terminating, SIGINT);
    sigprocmask(SIG_BLOCK, &terminating, nullptr);
    const int signalDescriptor = signalfd(-1, &terminating, SFD_CLOEXEC | SFD_NONBLOCK);
    ::umask(077);

    QCoreApplication app(argc, argv);
    if (::geteuid() != 0) {
        qCritical("lumora-tunneld: must run as root");
        return 1;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qCritical("lumora-tunneld: no system bus");
        return 1;
    }
    SystemClock clock;
    ProcessRunner runner;
    LinuxWireGuardTunnel tunnel(clock, runner, {});
    const std::unique_ptr<Authority> authority = makeAuthority(bus);
    TunnelService service(bus, tunnel, *authority);

    QSocketNotifier termination(signalDescriptor, QSocketNotifier::Read);
    bool ending = false;
    QObject::connect(&termination, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info{};
        while (::read(signalDescriptor, &info, sizeof info) > 0) {
        }
        if (!std::exchange(ending, true))
            spawn(end(&service));
    });
    spawn(begin(&tunnel, &service));
    const int code = app.exec();
    ::close(signalDescriptor);
    return code;
}

} // namespace lumora
