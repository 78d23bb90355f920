#include "app/exit_signals.h"

#include "app/startup_log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumora {

namespace {
constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};
// [0] is written by the handler, [1] read on the event loop.
int pipeEnds[2] = {-1, -1};

// Only async-signal-safe work here: one byte down the pipe.
void onSignal(int number)
{
    const char byte = char(number);
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}
} // namespace

ExitSignals::ExitSignals(std::function<QCoro::Task<>()> beforeQuit, QObject* parent)
    : QObject(parent), _beforeQuit(std::move(beforeQuit))
{
    // Non-blocking ends keep the handler from hanging on a full buffer and let the read loop stop
    // once it is empty.
    if (pipeEnds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0)
        return;
    _notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &ExitSignals::readPending);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : handled)
        ::sigaction(number, &action, nullptr);
}

ExitSignals::~ExitSignals()
{
    if (!_notifier)
        return;
    // Default actions come back before the ends close, or a late signal would write to a closed or
    // reused descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : handled)
        ::sigaction(number, &action, nullptr);
    delete _notifier;
    _notifier = nullptr;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void ExitSignals::readPending()
{
    char byte = 0;
    while (::read(pipeEnds[1], &byte, 1) == 1) {
        if (!std::exchange(_ending, true))
            _tasks.start(end(int(byte)));
    }
}

QCoro::Task<> ExitSignals::end(int signalNumber)
{
    startupLog(QStringLiteral("signal %1: disconnecting before the end").arg(signalNumber));
    QPointer<ExitSignals> self(this);
    co_await _beforeQuit();
    if (self)
        QCoreApplication::quit();
}

} // namespace lumora
