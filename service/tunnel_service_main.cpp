#include "tunnel_service_main.h"

#include "core/platform/linux/core_account.h"
#include "core/platform/linux/linux_vless_tunnel.h"
#include "core/platform/linux/linux_wireguard_tunnel.h"
#include "core/platform/linux/nftables_kill_switch.h"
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
QCoro::Task<> begin(LinuxWireGuardTunnel* tunnel, LinuxVlessTunnel* vless, KillSwitch* killSwitch,
                    TunnelService* service)
{
    co_await tunnel->removeLeftovers();
    co_await vless->removeLeftovers();
    // A start (a boot, a restart after a crash) never blocks: no one is there to lift it.
    if (const Result<void> released = co_await killSwitch->release(); released.isFailure())
        qWarning("lumora-tunneld: could not remove the kill switch's table");
    if (!service->publish()) {
        qCritical("lumora-tunneld: cannot own %s on the system bus", TunnelService::serviceName);
        QCoreApplication::exit(1);
    }
}

// A stop (the package's removal, a shutdown) takes everything down, the block included: a
// crash, which never gets here, is what leaves a block standing until the next start.
QCoro::Task<> end(TunnelService* service, KillSwitch* killSwitch)
{
    co_await service->shutDown();
    if (const Result<void> released = co_await killSwitch->release(); released.isFailure())
        qWarning("lumora-tunneld: could not remove the kill switch's table");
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
    LinuxVlessTunnel vless(clock, runner, {});
    const std::unique_ptr<Authority> authority = makeAuthority(bus);
    // The VLESS core's account, made once: the kill switch lets its traffic out by its uid.
    const std::optional<CoreAccount> coreAccount = CoreAccount::ensure();
    if (!coreAccount)
        qWarning("lumora-tunneld: no account for the VLESS core; VLESS for every program is unavailable");
    KillSwitchRuleset::Tunnel blocked;
    if (coreAccount)
        blocked.coreUid = coreAccount->uid;
    NftablesKillSwitch killSwitch(runner, blocked);
    TunnelService service(bus, tunnel, vless, killSwitch, *authority);

    QSocketNotifier termination(signalDescriptor, QSocketNotifier::Read);
    bool ending = false;
    QObject::connect(&termination, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info{};
        while (::read(signalDescriptor, &info, sizeof info) > 0) {
        }
        if (!std::exchange(ending, true))
            spawn(end(&service, &killSwitch));
    });
    spawn(begin(&tunnel, &vless, &killSwitch, &service));
    const int code = app.exec();
    ::close(signalDescriptor);
    return code;
}

} // namespace lumora
